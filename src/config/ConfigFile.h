#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/ConfigItem.h"
#include "config/ObjectParser.h"
#include "config/TableScan.h"
#include "config/XMLUtil.h"

// A table's rows by key, kept in the order of the document (the order callers iterate them in). The
// keys are indexed by open addressing over a power-of-two table of row numbers, with each row's hash
// kept beside it: one allocation per table rather than one per row. Rows the table makes itself
// (NewRow) lie side by side in blocks it keeps until it is cleared.
template <class T>
class ConfigItems {
public:
    struct RowDeleter {
        bool inBlock = false;  // made by NewRow: only destroyed, its block goes with the table's
        void operator()(T* row) const {
            if (inBlock)
                row->~T();
            else
                delete row;
        }
    };
    using RowPtr = std::unique_ptr<T, RowDeleter>;
    using Entry = std::pair<std::string, RowPtr>;

    ConfigItems() = default;
    ConfigItems(ConfigItems&&) noexcept = default;
    // The rows go before the blocks they lie in.
    ConfigItems& operator=(ConfigItems&& other) noexcept {
        if (this != &other) {
            clear();
            m_entries = std::move(other.m_entries);
            m_hashes = std::move(other.m_hashes);
            m_slots = std::move(other.m_slots);
            m_blocks = std::move(other.m_blocks);
        }
        return *this;
    }
    ~ConfigItems() { m_entries.clear(); }

    // A fresh row in the table's blocks, to be inserted (or dropped) by the caller.
    RowPtr NewRow() {
        if (!m_blocks) m_blocks = std::make_unique<std::pmr::monotonic_buffer_resource>();
        void* at = m_blocks->allocate(sizeof(T), alignof(T));
        return RowPtr(new (at) T(), RowDeleter{true});
    }

    const T* find(std::string_view key) const {
        const std::size_t at = Lookup(key, Hash(key)).first;
        return at == kNone ? nullptr : m_entries[at].second.get();
    }
    bool contains(std::string_view key) const { return Lookup(key, Hash(key)).first != kNone; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

    // Adds the row under the key; false (the row dropped, the key left as it was) when the key is taken.
    bool insert(std::string&& key, std::unique_ptr<T> row) {
        return insert(std::move(key), RowPtr(row.release()));
    }
    bool insert(std::string&& key, RowPtr row) {
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            Rehash(std::max<std::size_t>(16, m_slots.size() * 2));
        const std::size_t hash = Hash(key);
        const auto [at, slot] = Lookup(key, hash);
        if (at != kNone) return false;
        m_slots[slot] = static_cast<std::uint32_t>(m_entries.size() + 1);
        m_hashes.push_back(hash);
        m_entries.emplace_back(std::move(key), std::move(row));
        return true;
    }
    void clear() {
        m_slots.clear();
        m_hashes.clear();
        m_entries.clear();
        m_blocks.reset();
    }
    void reserve(std::size_t n) {
        m_entries.reserve(n);
        m_hashes.reserve(n);
        std::size_t slots = 16;
        while (slots < n * 2)
            slots *= 2;
        if (slots > m_slots.size()) Rehash(slots);
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    // The row of the key (or kNone) and the slot where the probe ended.
    std::pair<std::size_t, std::size_t> Lookup(std::string_view key, std::size_t hash) const {
        if (m_slots.empty()) return {kNone, 0};
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint32_t s = m_slots[i];
            if (s == 0) return {kNone, i};
            if (m_hashes[s - 1] == hash && m_entries[s - 1].first == key) return {s - 1, i};
        }
    }
    void Rehash(std::size_t slots) {
        m_slots.assign(slots, 0);
        const std::size_t mask = slots - 1;
        for (std::size_t e = 0; e < m_hashes.size(); ++e) {
            std::size_t i = m_hashes[e] & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = static_cast<std::uint32_t>(e + 1);
        }
    }

    std::unique_ptr<std::pmr::monotonic_buffer_resource> m_blocks;  // of the rows made by NewRow
    std::vector<Entry> m_entries;
    std::vector<std::size_t> m_hashes;   // of each entry's key
    std::vector<std::uint32_t> m_slots;  // 0 free, otherwise the entry's index + 1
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
        const std::optional<std::string> text = XMLUtil::GetEssentialXmlText(path);
        if (!text || text->empty()) {
            ConfigFileLog::ReadError(path);
            return;
        }
        std::optional<bool> loaded = ScanText(*text, {});
        if (!loaded) {
            XmlDocumentPtr doc = XMLUtil::ParseEssentialXmlCfg(*text, path);
            if (!doc) {
                ConfigFileLog::ReadError(path);
                return;
            }
            loaded = InitFile(*doc);
        }
        if (!*loaded) ConfigFileLog::InitError(path);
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
            std::string key = row->GetKey();
            if (!m_items.insert(std::move(key), std::move(row))) ConfigFileLog::DuplicateKey(key);
        }
        return Finish(errors, elements.empty(), location);
    }
    // InitFile of the text parsed, read in one pass without a document when the text has the usual
    // shape of a table. Throws XmlError for a text that is no document.
    bool InitText(std::string_view text, std::string_view location = {}) {
        if (std::optional<bool> loaded = ScanText(text, location)) return *loaded;
        const XmlDocumentPtr doc = XMLUtil::getXMLFromString(text);
        return InitFile(*doc, location);
    }

    // The row of the key, or null.
    const T* GetItem(std::string_view key) const { return m_items.find(key); }
    const Items& GetAllItems() const { return m_items; }

    Items m_items;

private:
    // Fills the rows as the scan hands them over; what InitFile would log is kept until the scan has
    // read the whole text, since a declined text is read again through its document.
    class RowReader final : public TableScan::RowSink {
    public:
        RowReader(Items& items, std::size_t textSize) : m_items(items), m_textSize(textSize) {}

        void Row(const TableScan::Cell* cells, std::size_t count, std::size_t offset,
                 bool sameColumns) override {
            if (++m_rows == 1) {
                m_firstOffset = offset;
            } else if (m_rows == 2 && offset > m_firstOffset) {
                // The rows of a table are about the same length: room for as many as the text holds.
                m_items.reserve(std::min(m_textSize / (offset - m_firstOffset) + 2, m_textSize / 8));
            }
            typename Items::RowPtr row = m_items.NewRow();
            const ConfigType& type = row->configType();
            if (!sameColumns || &type != m_type) {
                // The columns matched to the fields once, and again only where a row's columns differ.
                m_type = &type;
                m_fields.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    m_fields[i] = type.Find(cells[i].name);
            }
            if (ObjectParser::Parse(cells, m_fields.data(), count, *row) != ObjectParser::Result::OK)
                errors += ObjectParser::lastError();
            row->OnItemParsed();
            std::string key = row->GetKey();
            if (!m_items.insert(std::move(key), std::move(row))) duplicates.push_back(std::move(key));
        }

        std::size_t rows() const { return m_rows; }
        std::string errors;
        std::vector<std::string> duplicates;

    private:
        Items& m_items;
        std::size_t m_textSize;
        std::size_t m_rows = 0;
        std::size_t m_firstOffset = 0;
        const ConfigType* m_type = nullptr;
        std::vector<const ConfigField*> m_fields;  // of the last row's cells
    };

    // The load of the text in one pass, when it can be read so: none when a row type parses its
    // element itself, rows are already loaded, or the scan declines the text (no rows are kept then).
    std::optional<bool> ScanText(std::string_view text, std::string_view location) {
        using InheritedParse = bool (ConfigItem::*)(const pugi::xml_node&);
        if constexpr (!std::is_same_v<decltype(&T::Parse), InheritedParse>) {
            return std::nullopt;
        } else {
            if (!m_items.empty()) return std::nullopt;
            RowReader reader(m_items, text.size());
            if (TableScan::Scan(text, reader) != TableScan::Outcome::Read) {
                m_items.clear();
                return std::nullopt;
            }
            for (const std::string& key : reader.duplicates)
                ConfigFileLog::DuplicateKey(key);
            return Finish(reader.errors, reader.rows() == 0, location);
        }
    }

    static bool Finish(const std::string& errors, bool noRows, std::string_view location) {
        if (!errors.empty()) {
            ConfigFileLog::RowErrors(errors);
            return false;
        }
        if (noRows) {
            ConfigFileLog::NoRows(location);
            return false;
        }
        return true;
    }
};
