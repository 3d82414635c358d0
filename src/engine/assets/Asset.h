#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A loaded asset: its inner name and its bytes. Text, tables, scripts and layouts are all read from
// these bytes by whoever knows their form.
class Asset {
public:
    Asset(std::string name, std::vector<std::uint8_t> bytes)
        : m_name(std::move(name)), m_bytes(std::move(bytes)) {}
    virtual ~Asset() = default;

    const std::string& name() const { return m_name; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::string_view text() const { return {reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()}; }

private:
    std::string m_name;
    std::vector<std::uint8_t> m_bytes;
};

// An asset read as text or raw bytes (a script, a table, a ".bytes" file).
class TextAsset : public Asset {
public:
    using Asset::Asset;
};

}  // namespace Engine
