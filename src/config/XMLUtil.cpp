/*
 * Turns XML text from strings, asset bundles and files into documents or readers, and reads and
 * writes attributes. The loaders all end in getXMLFromString, which applies the size and depth
 * limits and throws XmlError for a text it refuses. The functions that read the shared
 * configuration bundle, and ParseEssentialXmlCfg, log exceptions and give an empty result; the
 * other loaders let them through. The walks over a document use parent and sibling links instead
 * of recursion, so deep nesting cannot exhaust the stack.
 */
#include "config/XMLUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "config/NumberText.h"
#include "engine/assets/AssetBundle.h"
#include "engine/fs/Files.h"
#include "resources/AssetBundleMgr.h"
#include "runtime/GameLogger.h"

namespace {

// Line and column (both from 1) of a byte offset in the text.
std::pair<std::size_t, std::size_t> LineColumn(std::string_view text, std::ptrdiff_t offset) {
    std::size_t line = 1, column = 1;
    const std::size_t end = offset < 0 ? 0 : std::min(text.size(), static_cast<std::size_t>(offset));
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The first element nested deeper than the limit, if any. Walks without recursion.
pugi::xml_node TooDeep(const pugi::xml_node& root, int limit) {
    // depth is the number of elements above the node, 0 for the top element, so with a limit of 2
    // the first element having two ancestors is returned.
    int depth = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && depth >= limit) return node;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        // Climbs until a node has a next sibling. Reaching the root means that the whole tree was
        // visited.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == root) return {};
        }
        if (node) node = node.next_sibling();
    }
    return {};
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Null means that the attribute is absent; an attribute present but empty gives "". The tryGet
// functions rely on this difference.
const char* Attribute(const pugi::xml_node& element, const char* key) {
    pugi::xml_attribute attr = element.attribute(key);
    return attr ? attr.value() : nullptr;
}

}  // namespace

XmlLineIndex::XmlLineIndex(std::string_view text) : m_starts{0}, m_size(text.size()) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        m_starts.push_back(at + 1);
}

std::size_t XmlLineIndex::LineOf(std::ptrdiff_t offset) const {
    const std::size_t at = offset < 0 ? 0 : std::min(m_size, static_cast<std::size_t>(offset));
    // The last line start at or before the offset: its position (from 1) is the line.
    return static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), at) -
                                    m_starts.begin());
}

// The common end of the loaders: returns a document within both limits or throws, never null. The
// parser works on its own copy of the text, so the view need not outlive the call.
XmlDocumentPtr XMLUtil::getXMLFromString(std::string_view text) {
    if (text.size() > kMaxTextBytes)
        throw XmlError(fmt::format("the XML text is {0} bytes, more than the {1} a table may have",
                                   text.size(), kMaxTextBytes));
    auto doc = std::make_shared<XmlDocument>();
    // The default options: no comments, no white-space-only text, the predefined entities and
    // character references only (entities a DTD declares are never expanded).
    pugi::xml_parse_result result = doc->load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!result) {
        auto [line, column] = LineColumn(text, result.offset);
        throw XmlError(fmt::format("{0} at line {1}, column {2}", result.description(), line, column), line);
    }
    // Checked after parsing, since the parser itself sets no such limit. Code that later recurses
    // over the document can count on this depth.
    if (pugi::xml_node deep = TooDeep(*doc, kMaxDepth)) {
        auto [line, column] = LineColumn(text, deep.offset_debug());
        throw XmlError(fmt::format("elements nested deeper than {0} levels at line {1}, column {2}",
                                   kMaxDepth, line, column),
                       line);
    }
    return doc;
}

std::unique_ptr<XmlReader> XMLUtil::GetXMLFromString(std::string_view text) {
    return std::make_unique<XmlReader>(getXMLFromString(text));
}

// Gives the asset's text as a copy of its own. A missing bundle or asset is logged and gives
// nullopt, while an asset with no text gives an empty string.
std::optional<std::string> XMLUtil::GetXmlContent(const std::shared_ptr<Engine::AssetBundle>& bundle,
                                                  const std::string& name) {
    if (!bundle) {
        GameLogger::LogError("getXMLFromAssetBundle assetBundle == null");
        return std::nullopt;
    }
    std::shared_ptr<Engine::TextAsset> asset = bundle->LoadAsset(name);
    if (!asset) {
        GameLogger::LogError("getXMLFromAssetBundle textAsset == null");
        return std::nullopt;
    }
    return std::string(asset->text());
}

// An empty text gives null like a missing asset, but without a log entry. A malformed one throws
// from getXMLFromString.
XmlDocumentPtr XMLUtil::getXMLFromAssetBundle(const std::shared_ptr<Engine::AssetBundle>& bundle,
                                              const std::string& name) {
    std::optional<std::string> text = GetXmlContent(bundle, name);
    if (!text || text->empty()) return nullptr;
    return getXMLFromString(*text);
}

std::unique_ptr<XmlReader> XMLUtil::GetXMLFromAssetBundle(const std::shared_ptr<Engine::AssetBundle>& bundle,
                                                          const std::string& name) {
    XmlDocumentPtr doc = getXMLFromAssetBundle(bundle, name);
    if (!doc) return nullptr;
    return std::make_unique<XmlReader>(std::move(doc));
}

// Null stands for a missing asset, an empty text or a failure. The bundle is fetched inside the
// try, so an exception from there is logged too.
XmlDocumentPtr XMLUtil::GetEssentialXmlCfg(const std::string& path) {
    try {
        return getXMLFromAssetBundle(AssetBundleMgr::instance().m_normalCfgBundle, path);
    } catch (const std::exception& e) {
        GameLogger::LogError(std::string("get xml cfg error, exp:  ") + e.what() + " path: " + path);
        return nullptr;
    }
}

// The first half of GetEssentialXmlCfg: fetches the text without parsing it, so that the caller
// can choose how to read it. ParseEssentialXmlCfg is the second half.
std::optional<std::string> XMLUtil::GetEssentialXmlText(const std::string& path) {
    try {
        return GetXmlContent(AssetBundleMgr::instance().m_normalCfgBundle, path);
    } catch (const std::exception& e) {
        GameLogger::LogError(std::string("get xml cfg error, exp:  ") + e.what() + " path: " + path);
        return std::nullopt;
    }
}

// path serves the log message only. Unlike in GetEssentialXmlCfg, an empty text goes on to the
// parser here.
XmlDocumentPtr XMLUtil::ParseEssentialXmlCfg(std::string_view text, const std::string& path) {
    try {
        return getXMLFromString(text);
    } catch (const std::exception& e) {
        GameLogger::LogError(std::string("get xml cfg error, exp:  ") + e.what() + " path: " + path);
        return nullptr;
    }
}

std::unique_ptr<XmlReader> XMLUtil::GetXmlCfgByReader(const std::string& path) {
    try {
        return GetXMLFromAssetBundle(AssetBundleMgr::instance().m_normalCfgBundle, path);
    } catch (const std::exception& e) {
        GameLogger::LogError(std::string("get xml cfg error, exp:  ") + e.what() + " path: " + path);
        return nullptr;
    }
}

// Changes the caller's name to the path really tried, so that its log message shows it: "skill"
// becomes "skill.bytes", while "skill.xml" stays. Null means no such regular file; a malformed
// file throws.
XmlDocumentPtr XMLUtil::ReadFileDocument(std::string& name) {
    if (!EndsWith(name, ".xml") && !EndsWith(name, ".bytes")) name += ".bytes";
    // With the error code, a path that cannot be examined counts as not found instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return nullptr;
    const std::string text = Engine::Files::ReadFile(name, kMaxTextBytes + 1);
    XmlDocumentPtr doc = getXMLFromString(text);
    doc->location = name;
    return doc;
}

XmlDocumentPtr XMLUtil::getXMLFromFile(std::string name) {
    XmlDocumentPtr doc = ReadFileDocument(name);
    if (!doc) GameLogger::LogWarning("getXMLFromFile error, file not exist. Path: " + name);
    return doc;
}

// Logs a missing file as an error, where getXMLFromFile only warns.
std::unique_ptr<XmlReader> XMLUtil::GetXMLFromFile(std::string name) {
    XmlDocumentPtr doc = ReadFileDocument(name);
    if (!doc) {
        GameLogger::LogError("getXMLFromFile error, file not exist. Path: " + name);
        return nullptr;
    }
    return std::make_unique<XmlReader>(std::move(doc));
}

std::int32_t XMLUtil::ToInt32(std::string_view text) {
    std::int32_t value = 0;
    const ConfigText::NumberError error = ConfigText::ParseNumber(text, value);
    if (error != ConfigText::NumberError::None)
        throw XmlError(fmt::format("the value '{0}' is not a valid Int32: {1}", text,
                                   ConfigText::MessageFor(error, "Int32")));
    return value;
}

// The three special spellings are matched exactly, after trimming and before the number parser
// sees the text: " INF " gives infinity. The error message quotes the text untrimmed.
float XMLUtil::ToSingle(std::string_view text) {
    const std::string_view trimmed = ConfigText::Trim(text);
    if (trimmed == "INF") return std::numeric_limits<float>::infinity();
    if (trimmed == "-INF") return -std::numeric_limits<float>::infinity();
    if (trimmed == "NaN") return std::numeric_limits<float>::quiet_NaN();
    float value = 0;
    const ConfigText::NumberError error = ConfigText::ParseNumber(trimmed, value);
    if (error != ConfigText::NumberError::None)
        throw XmlError(fmt::format("the value '{0}' is not a valid Single: {1}", text,
                                   ConfigText::MessageFor(error, "Single")));
    return value;
}

// The default stands in only for an absent attribute. One that is present but not a number throws
// XmlError from ToInt32, so a typing error in a table is not hidden by the default.
std::int32_t XMLUtil::tryGetInt32(const pugi::xml_node& element, const char* key, std::int32_t defaultValue) {
    const char* text = Attribute(element, key);
    return text ? ToInt32(text) : defaultValue;
}

std::int32_t XMLUtil::tryGetInt32(const XmlReader& reader, const char* key, std::int32_t defaultValue) {
    const char* text = reader.GetAttribute(key);
    return text ? ToInt32(text) : defaultValue;
}

float XMLUtil::tryGetFloat(const pugi::xml_node& element, const char* key, float defaultValue) {
    const char* text = Attribute(element, key);
    return text ? ToSingle(text) : defaultValue;
}

float XMLUtil::tryGetFloat(const XmlReader& reader, const char* key, float defaultValue) {
    const char* text = reader.GetAttribute(key);
    return text ? ToSingle(text) : defaultValue;
}

// An empty attribute gives an empty string, not the default.
std::string XMLUtil::tryGetString(const pugi::xml_node& element, const char* key,
                                  const std::string& defaultValue) {
    const char* text = Attribute(element, key);
    return text ? std::string(text) : defaultValue;
}

std::string XMLUtil::tryGetString(const XmlReader& reader, const char* key, const std::string& defaultValue) {
    const char* text = reader.GetAttribute(key);
    return text ? std::string(text) : defaultValue;
}

// True means that the node is to be skipped: only an element named item gives false.
bool XMLUtil::filterElement(const XmlReader& reader) {
    return !(reader.nodeType() == XmlReader::NodeType::Element && reader.Name() == "item");
}

// With ignoreNullAndEmpty, a null or empty value also removes an attribute already there. Without
// it, null is written as an empty value. The node is a handle, so passing it by value still
// changes the document.
void XMLUtil::SetXmlAttribute(pugi::xml_node element, const char* name, std::optional<std::string_view> value,
                              bool ignoreNullAndEmpty) {
    if (ignoreNullAndEmpty && (!value || value->empty())) {
        element.remove_attribute(name);
        return;
    }
    pugi::xml_attribute attr = element.attribute(name);
    if (!attr) attr = element.append_attribute(name);
    // set_value needs a terminated string, which a view does not promise.
    const std::string text(value.value_or(std::string_view()));
    attr.set_value(text.c_str());
}

// Replaces an existing attribute's value instead of adding a second one of the same name. An empty
// value is written, not removed.
void XMLUtil::WriteXmlAttributes(pugi::xml_document& /*document*/, pugi::xml_node node, const char* name,
                                 std::string_view value) {
    pugi::xml_attribute attr = node.attribute(name);
    if (!attr) attr = node.append_attribute(name);
    const std::string text(value);
    attr.set_value(text.c_str());
}

// Collects the item elements at any depth below root in document order, an outer item before those
// inside it. The root itself is not tested.
std::vector<pugi::xml_node> XMLUtil::ItemElements(const pugi::xml_node& root) {
    std::vector<pugi::xml_node> items;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && std::string_view(node.name()) == "item")
            items.push_back(node);
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        // The root is tested before its siblings are looked at, so the walk does not leave the
        // subtree when root is an inner element.
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == root) return items;
        }
        if (node) node = node.next_sibling();
    }
    return items;
}
