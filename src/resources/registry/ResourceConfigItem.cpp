/*
 * Describes the resource table's columns and takes a row's short name from its path. OnItemParsed
 * reads editorPath, so it has to run after the fields are filled.
 */
#include "resources/registry/ResourceConfigItem.h"

#include <fmt/format.h>

void ResourceConfigItem::OnItemParsed() {
    name = NameOf(editorPath);
}

const ConfigType& ResourceConfigItem::configType() const {
    static const ConfigType type = ConfigType("ResourceConfigItem")
                                       .Field("id", &ResourceConfigItem::id)
                                       .Field("editorPath", &ResourceConfigItem::editorPath)
                                       .Field("desc", &ResourceConfigItem::desc);
    return type;
}

std::string ResourceConfigItem::ToString() const {
    return fmt::format("id = {0},path = {1},description = {2}", id, editorPath, desc);
}

std::string ResourceConfigItem::NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Only a dot inside the last segment starts an extension ("a.b/c" has none).
    const std::size_t dot = path.rfind('.');
    // In "UI/Icons/Gold.png" start is 9 and the dot is at 13, which leaves "Gold". A path ending
    // in "/" gives an empty name.
    const std::size_t end = (dot == std::string::npos || dot < start) ? path.size() : dot;
    return path.substr(start, end - start);
}

bool ResourceConfigItem::InTableFormat(const std::string& path) {
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    // "Gold.png" passes and "Gold" does not; with a folder, "UI/Gold" passes, while "a.b/Gold"
    // fails because its last dot comes before the slash.
    if (slash == std::string::npos) return dot != std::string::npos;
    return dot == std::string::npos || dot > slash;
}
