#pragma once

#include <cstdint>
#include <string>

#include "config/ConfigItem.h"

// One row of the resource table: an asset's numeric id and its uri.
class ResourceConfigItem : public ConfigItem {
public:
    std::int32_t id = 0;
    std::string editorPath;  // the asset's uri, "UI/Icons/Gold.png"
    std::string desc;
    std::string name;  // derived: the file name of editorPath without folder and extension, "Gold"

    std::string GetKey() const override { return std::to_string(id); }
    void OnItemParsed() override;
    const ConfigType& configType() const override;

    // "id = 3,path = UI/Icons/Gold.png,description = the coin"
    std::string ToString() const;

    // The file name of a path without its folders and its extension.
    static std::string NameOf(const std::string& path);
    // Whether the table format gives the path a name: it has a "/" or a ".", and its last "." (if
    // any) comes after its last "/".
    static bool InTableFormat(const std::string& path);
};
