#pragma once

#include <cstddef>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/ConfigItem.h"
#include "config/ObjectParser.h"
#include "config/XMLUtil.h"

// A table's rows by key, kept in the order of the document (the order callers iterate them in).
template <class T>
class ConfigItems {
public:
    using Entry = std::pair<std::string, std::unique_ptr<T>>;

    const T* find(std::string_view key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : m_entries[it->second].second.get();
    }
    bool contains(std::string_view key) const { return m_index.find(key) != m_index.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

    // Adds the row under the key; false (and the row dropped) when the key is taken.
    bool insert(const std::string& key, std::unique_ptr<T> row) {
        if (!m_index.try_emplace(key, m_entries.size()).second) return false;
        m_entries.emplace_back(key, std::move(row));
        return true;
    }
    void clear() {
        m_index.clear();
        m_entries.clear();
    }
    void reserve(std::size_t n) {
        m_index.reserve(n);
        m_entries.reserve(n);
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> m_index;
};

namespace ConfigFileLog {
// The messages of loading a table (in ConfigFile.cpp, so the template stays small).
void ReadError(const std::string& path);
void InitError(const std::string& path);
void DuplicateKey(const std::string& key);
void NoRows(std::string_view location);
void RowErrors(const std::string& errors);
}  // namespace ConfigFileLog

// A configuration table: the rows of an XML table in the configuration bundle, by key. T derives
// from ConfigItem and can be made without arguments. Loaded once, read-only afterwards.
template <class T>
class ConfigFile {
    static_assert(std::is_base_of_v<ConfigItem, T>, "rows derive from ConfigItem");

public:
    using Items = ConfigItems<T>;

    ConfigFile() = default;
    // Loads the table `path` from the configuration bundle. Failures are logged; the rows that
    // loaded stay (none when the table could not be read).
    explicit ConfigFile(const std::string& path) {
        XmlDocumentPtr doc = XMLUtil::GetEssentialXmlCfg(path);
        if (!doc) {
            ConfigFileLog::ReadError(path);
            return;
        }
        if (!InitFile(*doc)) ConfigFileLog::InitError(path);
    }

    // Adds a row for every "item" element of the document, in document order; the first row of a
    // key wins. False when the document has no rows or a cell did not convert (the rows are kept).
    bool InitFile(const XmlDocument& document) { return InitFile(document, document.location); }
    // The same for a document from elsewhere; `location` names it in the no-rows message.
    bool InitFile(const pugi::xml_document& document, std::string_view location) {
        const std::vector<pugi::xml_node> elements = XMLUtil::ItemElements(document);
        m_items.reserve(m_items.size() + elements.size());
        std::string errors;
        for (const pugi::xml_node& element : elements) {
            auto row = std::make_unique<T>();
            if (!row->Parse(element)) errors += ObjectParser::lastError();
            const std::string key = row->GetKey();
            if (!m_items.insert(key, std::move(row))) ConfigFileLog::DuplicateKey(key);
        }
        if (!errors.empty()) {
            ConfigFileLog::RowErrors(errors);
            return false;
        }
        if (elements.empty()) {
            ConfigFileLog::NoRows(location);
            return false;
        }
        return true;
    }

    // The row of the key, or null.
    const T* GetItem(std::string_view key) const { return m_items.find(key); }
    const Items& GetAllItems() const { return m_items; }

    Items m_items;
};
