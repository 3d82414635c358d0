/*
 * Helpers for sproto tests: a recorder for log messages, conversions between hex text, byte
 * vectors and SpStream, and a small header schema.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "sproto/SpStream.h"

namespace SprotoTest {

// Collects every log message while it lives.
class LogCapture {
public:
    LogCapture() {
        m_id = Engine::Debug::AddAnyThreadListener(
            [this](const std::string& message, const std::string&, Engine::LogType type) {
                m_messages.push_back(message);
                m_types.push_back(type);
            });
    }
    // The listener writes to the vectors through this, so it is removed here, before the members
    // are destroyed.
    ~LogCapture() { Engine::Debug::RemoveAnyThreadListener(m_id); }
    const std::vector<std::string>& messages() const { return m_messages; }
    const std::vector<Engine::LogType>& types() const { return m_types; }
    bool Contains(const std::string& text) const {
        for (const auto& m : m_messages) {
            if (m.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    Engine::ListenerId m_id;
    std::vector<std::string> m_messages;
    std::vector<Engine::LogType> m_types;
};

inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c != ' ') digits += c;
    }
    // A last digit without a partner is dropped: "030" gives the one byte 03. Spaces are already
    // gone, so "02 00" and "0200" give the same bytes.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The stream's content (window start to tail).
inline std::vector<uint8_t> Content(const SpStream& s) {
    return std::vector<uint8_t>(s.Buffer().begin() + s.Offset(), s.Buffer().begin() + s.Tail());
}

inline SpStream StreamOf(const std::vector<uint8_t>& bytes) {
    SpStream s(static_cast<int>(bytes.size()));
    s.Write(bytes);
    // Back to 0 after the write, so that a reader starts at the first byte.
    s.Position(0);
    return s;
}

inline const char* kHeaderSchema = ".package {\n type 0 : integer\n session 1 : integer\n}\n";

}  // namespace SprotoTest
