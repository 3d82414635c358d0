#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/XmlDocument.h"
#include "config/XmlReader.h"
#include "engine/core/Errors.h"

namespace Engine {
class AssetBundle;
}

// An XML text that cannot be a table: malformed, too large or nested too deeply; or a cell that is
// not a number where one is asked for.
class XmlError : public Engine::Error {
public:
    explicit XmlError(const std::string& message, std::size_t line = 0)
        : Engine::Error("config", message), m_line(line) {}
    // The line of the text the problem is on (from 1); 0 when it has none.
    std::size_t line() const { return m_line; }

private:
    std::size_t m_line;
};

// The line numbers of one text, found once: where each line starts, so that the line of any byte
// offset is a binary search. Reporting every row of a large table by line costs one pass over the text
// this way, where counting from the start for each row grows with the square of the rows.
class XmlLineIndex {
public:
    // The text is read here only; the index keeps no reference to it.
    explicit XmlLineIndex(std::string_view text);
    // The line (from 1) of a byte offset: a line break belongs to the line it ends. Offsets before the
    // text are on line 1, offsets past its end on its last line.
    std::size_t LineOf(std::ptrdiff_t offset) const;
    std::size_t lineCount() const { return m_starts.size(); }

private:
    std::vector<std::size_t> m_starts;  // the offset of each line's first byte; line 1 starts at 0
    std::size_t m_size;
};

// Reading the XML tables of the configuration bundle and of files, and the cell helpers.
class XMLUtil {
public:
    // A table larger than this is refused before it is parsed: the parsed form takes many times the
    // text's size, and no real table comes near it.
    static constexpr std::size_t kMaxTextBytes = 16u << 20;
    // Tables are rows in a root element; anything nested deeper than this is refused.
    static constexpr int kMaxDepth = 64;

    // The table from the configuration bundle, as a document or a forward reader; any error is logged
    // ("get xml cfg error, exp:  ...") and gives none.
    static XmlDocumentPtr GetEssentialXmlCfg(const std::string& path);
    static std::unique_ptr<XmlReader> GetXmlCfgByReader(const std::string& path);
    // The two halves of GetEssentialXmlCfg, logging as it does: the table's text (none when it cannot
    // be read), and a text parsed (none when it is no document).
    static std::optional<std::string> GetEssentialXmlText(const std::string& path);
    static XmlDocumentPtr ParseEssentialXmlCfg(std::string_view text, const std::string& path);

    // The text of the asset `name` of the bundle; none (and a log line) when there is no bundle or
    // no such asset.
    static std::optional<std::string> GetXmlContent(const std::shared_ptr<Engine::AssetBundle>& bundle,
                                                    const std::string& name);
    // GetXmlContent parsed; none for a missing or empty text. Throws XmlError for a bad one.
    static XmlDocumentPtr getXMLFromAssetBundle(const std::shared_ptr<Engine::AssetBundle>& bundle,
                                                const std::string& name);
    static std::unique_ptr<XmlReader> GetXMLFromAssetBundle(
        const std::shared_ptr<Engine::AssetBundle>& bundle, const std::string& name);

    // The text parsed, without comments and insignificant white space. Throws XmlError naming the
    // problem and its line and column.
    static XmlDocumentPtr getXMLFromString(std::string_view text);
    static std::unique_ptr<XmlReader> GetXMLFromString(std::string_view text);

    // A table file; ".bytes" is appended unless the name ends in ".xml" or ".bytes". A missing file
    // is logged (a warning for the document, an error for the reader) and gives none.
    static XmlDocumentPtr getXMLFromFile(std::string name);
    static std::unique_ptr<XmlReader> GetXMLFromFile(std::string name);

    // The attribute `key` in XML number syntax, or the default when the element has no such
    // attribute. Throws XmlError for a text that is not such a number.
    static std::int32_t tryGetInt32(const pugi::xml_node& element, const char* key,
                                    std::int32_t defaultValue);
    static std::int32_t tryGetInt32(const XmlReader& reader, const char* key, std::int32_t defaultValue);
    static float tryGetFloat(const pugi::xml_node& element, const char* key, float defaultValue);
    static float tryGetFloat(const XmlReader& reader, const char* key, float defaultValue);
    static std::string tryGetString(const pugi::xml_node& element, const char* key,
                                    const std::string& defaultValue);
    static std::string tryGetString(const XmlReader& reader, const char* key,
                                    const std::string& defaultValue);

    // True (skip this node) unless the reader stands on an element named "item".
    static bool filterElement(const XmlReader& reader);

    // With ignoreNullAndEmpty and an absent or empty value the attribute is removed; otherwise set.
    static void SetXmlAttribute(pugi::xml_node element, const char* name,
                                std::optional<std::string_view> value, bool ignoreNullAndEmpty);
    // Sets the attribute, appending it when the node has none of that name.
    static void WriteXmlAttributes(pugi::xml_document& document, pugi::xml_node node, const char* name,
                                   std::string_view value);

    // Every element named "item" under root, in document order.
    static std::vector<pugi::xml_node> ItemElements(const pugi::xml_node& root);

    // The text in XML number syntax. Throw XmlError.
    static std::int32_t ToInt32(std::string_view text);
    static float ToSingle(std::string_view text);

private:
    static XmlDocumentPtr ReadFileDocument(std::string& name);
};
