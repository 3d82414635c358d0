#include "config/TableScan.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/XMLUtil.h"

namespace TableScan {

namespace {

enum : std::uint8_t {
    kSpace = 1,
    kNameStart = 2,
    kName = 4,
    kValueStop = 8,  // ends the plain run of an attribute value
    kTextStop = 16,  // ends the plain run of text between tags
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
    std::array<std::uint8_t, 256> c{};
    for (const char s : {' ', '\t', '\n', '\r'})
        c[static_cast<unsigned char>(s)] |= kSpace;
    for (int ch = 'a'; ch <= 'z'; ++ch)
        c[ch] |= kNameStart | kName;
    for (int ch = 'A'; ch <= 'Z'; ++ch)
        c[ch] |= kNameStart | kName;
    c['_'] |= kNameStart | kName;
    c[':'] |= kNameStart | kName;
    for (int ch = '0'; ch <= '9'; ++ch)
        c[ch] |= kName;
    c['-'] |= kName;
    c['.'] |= kName;
    for (const char s : {'"', '\'', '&', '<', '\t', '\n', '\r', '\0'})
        c[static_cast<unsigned char>(s)] |= kValueStop;
    c['<'] |= kTextStop;
    c[0] |= kTextStop;
    return c;
}

constexpr std::array<std::uint8_t, 256> kClass = MakeClasses();

inline bool Is(char c, std::uint8_t k) {
    return (kClass[static_cast<unsigned char>(c)] & k) != 0;
}

bool StartsWith(const char* p, const char* e, std::string_view s) {
    return static_cast<std::size_t>(e - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

class Scanner {
public:
    Scanner(std::string_view text, RowSink& sink)
        : m_begin(text.data()), m_p(text.data()), m_e(text.data() + text.size()), m_sink(sink) {}

    bool Run() {
        if (static_cast<std::size_t>(m_e - m_p) > XMLUtil::kMaxTextBytes) return false;
        if (StartsWith(m_p, m_e, "\xEF\xBB\xBF")) m_p += 3;
        if (StartsWith(m_p, m_e, "<?") && !Declaration()) return false;
        bool sawElement = false;
        for (;;) {
            const char* text = m_p;
            while (m_p < m_e && !Is(*m_p, kTextStop))
                ++m_p;
            if (m_open.empty()) {
                for (const char* q = text; q < m_p; ++q) {
                    if (!Is(*q, kSpace)) return false;
                }
            }
            if (m_p == m_e) break;
            if (*m_p == '\0') return false;
            if (++m_p == m_e) return false;  // past the '<'
            const char c = *m_p;
            if (c == '/') {
                if (!EndTag()) return false;
            } else if (c == '!') {
                if (!Markup()) return false;
            } else if (Is(c, kNameStart)) {
                if (m_open.empty() && sawElement) return false;  // a second top element
                sawElement = true;
                if (!StartTag()) return false;
            } else {
                return false;
            }
        }
        return sawElement && m_open.empty();
    }

private:
    // "<?xml ...?>" at the start: accepted when it names no encoding or UTF-8.
    bool Declaration() {
        if (!StartsWith(m_p, m_e, "<?xml") || m_e - m_p < 6 || !Is(m_p[5], kSpace)) return false;
        const std::string_view rest(m_p, static_cast<std::size_t>(m_e - m_p));
        const std::size_t close = rest.find("?>");
        if (close == std::string_view::npos) return false;
        const std::string_view decl = rest.substr(0, close);
        if (decl.find('<', 1) != std::string_view::npos || decl.find('\0') != std::string_view::npos)
            return false;
        const std::size_t at = decl.find("encoding");
        if (at != std::string_view::npos) {
            std::size_t i = at + 8;
            while (i < decl.size() && Is(decl[i], kSpace))
                ++i;
            if (i >= decl.size() || decl[i] != '=') return false;
            ++i;
            while (i < decl.size() && Is(decl[i], kSpace))
                ++i;
            if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return false;
            const char quote = decl[i++];
            const std::size_t end = decl.find(quote, i);
            if (end == std::string_view::npos || !EqualsIgnoringCase(decl.substr(i, end - i), "utf-8"))
                return false;
        }
        m_p += close + 2;
        return true;
    }

    // At the '!' of a comment or (inside an element) a CDATA section.
    bool Markup() {
        const std::string_view rest(m_p, static_cast<std::size_t>(m_e - m_p));
        if (rest.starts_with("!--")) {
            const std::size_t end = rest.find("--", 3);
            if (end == std::string_view::npos || end + 2 >= rest.size() || rest[end + 2] != '>') return false;
            m_p += end + 3;
            return true;
        }
        if (!m_open.empty() && rest.starts_with("![CDATA[")) {
            const std::size_t end = rest.find("]]>", 8);
            if (end == std::string_view::npos) return false;
            m_p += end + 3;
            return true;
        }
        return false;
    }

    std::string_view Name() {
        const char* n = m_p;
        while (m_p < m_e && Is(*m_p, kName))
            ++m_p;
        return {n, static_cast<std::size_t>(m_p - n)};
    }

    // At the '/' of an end tag.
    bool EndTag() {
        ++m_p;
        if (m_p == m_e || !Is(*m_p, kNameStart) || m_open.empty()) return false;
        if (Name() != m_open.back()) return false;
        while (m_p < m_e && Is(*m_p, kSpace))
            ++m_p;
        if (m_p == m_e || *m_p != '>') return false;
        ++m_p;
        m_open.pop_back();
        return true;
    }

    // At the first letter of an element's name.
    bool StartTag() {
        if (m_open.size() >= static_cast<std::size_t>(XMLUtil::kMaxDepth)) return false;
        const std::size_t offset = static_cast<std::size_t>(m_p - 1 - m_begin);
        const std::string_view name = Name();
        const bool row = name == "item";
        m_pending.clear();
        m_scratch.clear();
        for (;;) {
            if (m_p == m_e) return false;
            const char c = *m_p;
            if (c == '>') {
                ++m_p;
                m_open.push_back(name);
                break;
            }
            if (c == '/') {
                if (++m_p == m_e || *m_p != '>') return false;
                ++m_p;
                break;
            }
            if (!Is(c, kSpace)) return false;
            do
                ++m_p;
            while (m_p < m_e && Is(*m_p, kSpace));
            if (m_p < m_e && Is(*m_p, kNameStart) && !Attribute(row)) return false;
        }
        if (row) Deliver(offset);
        return true;
    }

    bool Attribute(bool keep) {
        const std::string_view name = Name();
        if (m_p == m_e || *m_p != '=') return false;
        if (++m_p == m_e || (*m_p != '"' && *m_p != '\'')) return false;
        const char quote = *m_p++;
        const char* value = m_p;
        while (m_p < m_e && !Is(*m_p, kValueStop))
            ++m_p;
        if (m_p == m_e) return false;
        if (*m_p == quote) {
            if (keep) m_pending.push_back({name, value, static_cast<std::size_t>(m_p - value), false});
            ++m_p;
            return true;
        }
        // A value with entities, line breaks or the other quote: copied, with those replaced.
        const std::size_t at = m_scratch.size();
        m_scratch.append(value, static_cast<std::size_t>(m_p - value));
        for (;;) {
            if (m_p == m_e) return false;
            const char c = *m_p;
            if (c == quote) {
                ++m_p;
                break;
            }
            switch (c) {
                case '"':
                case '\'':
                    m_scratch += c;
                    ++m_p;
                    break;
                case '\t':
                case '\n':
                    m_scratch += ' ';
                    ++m_p;
                    break;
                case '&':
                    if (!Entity()) return false;
                    break;
                default:
                    return false;  // '<', a carriage return, a zero byte
            }
            const char* run = m_p;
            while (m_p < m_e && !Is(*m_p, kValueStop))
                ++m_p;
            m_scratch.append(run, static_cast<std::size_t>(m_p - run));
        }
        if (keep) m_pending.push_back({name, nullptr, m_scratch.size() - at, true, at});
        return true;
    }

    // At an '&': one of the predefined entities.
    bool Entity() {
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''},
        };
        for (const auto& [text, c] : kEntities) {
            if (StartsWith(m_p, m_e, text)) {
                m_scratch += c;
                m_p += text.size();
                return true;
            }
        }
        return false;
    }

    void Deliver(std::size_t offset) {
        m_cells.resize(m_pending.size());
        for (std::size_t i = 0; i < m_pending.size(); ++i) {
            const Pending& p = m_pending[i];
            m_cells[i].name = p.name;
            m_cells[i].value = p.copied ? std::string_view(m_scratch.data() + p.at, p.size)
                                        : std::string_view(p.value, p.size);
        }
        m_sink.Row(m_cells.data(), m_cells.size(), offset);
    }

    struct Pending {
        std::string_view name;
        const char* value;  // in the text, unless copied
        std::size_t size;
        bool copied;
        std::size_t at = 0;  // in the scratch text, when copied
    };

    const char* m_begin;
    const char* m_p;
    const char* m_e;
    RowSink& m_sink;
    std::vector<std::string_view> m_open;  // the names of the open elements
    std::vector<Pending> m_pending;
    std::vector<Cell> m_cells;
    std::string m_scratch;
};

}  // namespace

Outcome Scan(std::string_view text, RowSink& sink) {
    return Scanner(text, sink).Run() ? Outcome::Read : Outcome::Declined;
}

}  // namespace TableScan
