/*
 * Reads a table's XML text in one forward pass and hands the attributes of each item element to a
 * sink, without building a document. Scan runs one Scanner over the text; Run goes from '<' to '<'
 * and lets EndTag, Markup or StartTag move the cursor m_p past what follows. A start tag named
 * item gathers its attributes as cells, and Deliver passes them on before the element's children
 * are read. A method that meets something outside the accepted shape returns false, and the scan
 * ends as Declined. The names of the last row are kept, so that rows with equal columns are
 * recognised cheaply.
 */
#include "config/TableScan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/XMLUtil.h"

namespace TableScan {

namespace {

// The classes are bits, so that one lookup answers a test and a character can be in several: a
// letter is both kNameStart and kName, a digit only kName.
enum : std::uint8_t {
    kSpace = 1,
    kNameStart = 2,
    kName = 4,
    kValueStop = 8,  // ends the plain run of an attribute value
    kTextStop = 16,  // ends the plain run of text between tags
};

// Bytes from 0x80 up get no class: in a name they make the pass decline, in values and text they
// run on as plain bytes.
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

// Without the cast, a byte such as 0xC3 would index the table at -61 where char is signed.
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

// The parsing methods leave m_p just past what they read when they return true. After false its
// place means nothing, as Run stops at once. Names are views into the scanned text, which has to
// outlive the scanner.
class Scanner {
public:
    Scanner(std::string_view text, RowSink& sink)
        : m_begin(text.data()), m_p(text.data()), m_e(text.data() + text.size()), m_sink(sink) {}

    bool Run() {
        // The same limit as in XMLUtil::getXMLFromString, so a text too large for the document is
        // not read here either.
        if (static_cast<std::size_t>(m_e - m_p) > XMLUtil::kMaxTextBytes) return false;
        // Only m_p moves past the byte order mark; row offsets count from m_begin and so include
        // its three bytes.
        if (StartsWith(m_p, m_e, "\xEF\xBB\xBF")) m_p += 3;
        if (StartsWith(m_p, m_e, "<?") && !Declaration()) return false;
        bool sawElement = false;
        for (;;) {
            const char* text = m_p;
            while (m_p < m_e && !Is(*m_p, kTextStop))
                ++m_p;
            // Outside the top element only white space may stand between tags. Inside, text is
            // skipped, because cells come from attributes alone.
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
        // A text that ends with an element open is declined even though its rows went out:
        // "<a><item/>" still has a in m_open.
        return sawElement && m_open.empty();
    }

private:
    // "<?xml ...?>" at the start: accepted when it names no encoding or UTF-8.
    bool Declaration() {
        // The length is tested before m_p[5] is read. The white space there rules out longer names
        // such as "<?xml-stylesheet".
        if (!StartsWith(m_p, m_e, "<?xml") || m_e - m_p < 6 || !Is(m_p[5], kSpace)) return false;
        const std::string_view rest(m_p, static_cast<std::size_t>(m_e - m_p));
        const std::size_t close = rest.find("?>");
        if (close == std::string_view::npos) return false;
        const std::string_view decl = rest.substr(0, close);
        // The search starts at 1 to pass the declaration's own '<'.
        if (decl.find('<', 1) != std::string_view::npos || decl.find('\0') != std::string_view::npos)
            return false;
        const std::size_t at = decl.find("encoding");
        if (at != std::string_view::npos) {
            // Steps over "encoding" (8 characters), then over optional white space on both sides
            // of the '='. The value has to close with the quote that opened it.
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
            // The first "--" has to begin the closing "-->", so a comment with a double hyphen
            // inside is declined.
            const std::size_t end = rest.find("--", 3);
            if (end == std::string_view::npos || end + 2 >= rest.size() || rest[end + 2] != '>') return false;
            if (rest.substr(0, end).find('\0') != std::string_view::npos)
                return false;  // ends the text for the parser
            m_p += end + 3;
            return true;
        }
        if (!m_open.empty() && rest.starts_with("![CDATA[")) {
            const std::size_t end = rest.find("]]>", 8);
            if (end == std::string_view::npos || rest.substr(0, end).find('\0') != std::string_view::npos)
                return false;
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
        // Tags have to nest: "<a><b></a>" fails here, since b is the last open element.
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
        // m_open.size() is the number of ancestors, so this refuses the same depth as TooDeep in
        // XMLUtil.cpp, which counts the top element as 0.
        if (m_open.size() >= static_cast<std::size_t>(XMLUtil::kMaxDepth)) return false;
        // m_p is one past the '<', and the offset is that of the '<' itself.
        const std::size_t offset = static_cast<std::size_t>(m_p - 1 - m_begin);
        const std::string_view name = Name();
        const bool row = name == "item";
        // Clearing keeps the capacity, so later rows reuse the buffers. m_sameColumns starts true
        // for a row and can only be lowered while its cells are read.
        m_count = 0;
        m_copied.clear();
        m_scratch.clear();
        m_sameColumns = row;
        for (;;) {
            if (m_p == m_e) return false;
            const char c = *m_p;
            if (c == '>') {
                ++m_p;
                m_open.push_back(name);
                break;
            }
            // A self-closing element gets no end tag, so its name is not pushed.
            if (c == '/') {
                if (++m_p == m_e || *m_p != '>') return false;
                ++m_p;
                break;
            }
            // White space has to precede each attribute: a="1"b="2" is declined. Space before '>'
            // or '/' is fine, as the next turn of the loop sees that character.
            if (!Is(c, kSpace)) return false;
            do
                ++m_p;
            while (m_p < m_e && Is(*m_p, kSpace));
            if (m_p < m_e && Is(*m_p, kNameStart) && !Attribute(row)) return false;
        }
        if (row) Deliver(offset);
        return true;
    }

    // The name of the cell the row is at: the last row's name of that column when the text has it
    // there (followed by the '=' no name holds), otherwise read.
    std::string_view CellName() {
        const std::size_t index = m_count;
        if (index < m_lastNames.size()) {
            const std::string_view last = m_lastNames[index];
            // The '=' keeps a name from matching the start of a longer one: id does not match
            // id2="7", where the byte at index 2 is '2'. The size test comes first because it
            // makes that byte readable.
            if (static_cast<std::size_t>(m_e - m_p) > last.size() && m_p[last.size()] == '=' &&
                SameBytes(m_p, last.data(), last.size())) {
                m_p += last.size();
                return last;
            }
        }
        // A new or different name at this index. Later cells are still compared with the last
        // row's name at their own index.
        m_sameColumns = false;
        return Name();
    }

    static bool SameBytes(const char* a, const char* b, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    // The length of the plain run at the value's start: up to a quote, '&', '<' or a control byte.
    static std::size_t PlainRun(const char* p, const char* e) {
        const char* start = p;
        // Tests eight bytes at once, with a flag in the top bit of each byte. The XOR turns a byte
        // equal to the sought character into zero, which zeroIn flags; the first term of stop
        // flags bytes below 0x20.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        const auto zeroIn = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
        while (e - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            const std::uint64_t stop = ((w - 0x20 * kOnes) & ~w & kHigh) | zeroIn(w ^ ('"' * kOnes)) |
                                       zeroIn(w ^ ('\'' * kOnes)) | zeroIn(w ^ ('&' * kOnes)) |
                                       zeroIn(w ^ ('<' * kOnes));
            // Counting trailing zeros gives the flag's bit, and the shift by 3 its byte: a quote
            // at byte 2 sets bit 23, and 23 >> 3 is 2. On a big-endian machine the first byte is
            // the highest one, so the loop below finds the stop.
            if (stop != 0) {
                // The lowest flagged byte is a true stop: a false flag only ever follows one.
                if constexpr (std::endian::native == std::endian::little)
                    return static_cast<std::size_t>(p - start) +
                           (static_cast<unsigned>(__builtin_ctzll(stop)) >> 3);
                break;
            }
            p += 8;
        }
        // The table stops at fewer control bytes than the word test does. The result is the same,
        // because Attribute's default case keeps those bytes as well.
        while (p < e && !Is(*p, kValueStop))
            ++p;
        return static_cast<std::size_t>(p - start);
    }

    bool Attribute(bool keep) {
        const std::string_view name = keep ? CellName() : Name();
        if (m_p == m_e || *m_p != '=') return false;
        if (++m_p == m_e || (*m_p != '"' && *m_p != '\'')) return false;
        const char quote = *m_p++;
        const char* value = m_p;
        m_p += PlainRun(m_p, m_e);
        if (m_p == m_e) return false;
        // Nothing to replace: the cell points straight into the text, with no copy.
        if (*m_p == quote) {
            if (keep) AddCell(name, value, static_cast<std::size_t>(m_p - value));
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
            // The closing quote is handled above, so a quote here is the other kind and part of
            // the value.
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
                case '<':
                case '\r':
                case '\0':
                    return false;
                default:  // another control byte: kept as it is
                    m_scratch += c;
                    ++m_p;
                    break;
            }
            // Plain runs between replacements are appended whole: x&amp;y is built as x, then &,
            // then y.
            const std::size_t run = PlainRun(m_p, m_e);
            m_scratch.append(m_p, run);
            m_p += run;
        }
        if (keep) {
            // m_count is still the index of the cell about to be added, so this has to precede
            // AddCell. The offset is kept because a later append can move the scratch buffer.
            m_copied.emplace_back(m_count, at);
            AddCell(name, m_scratch.data() + at, m_scratch.size() - at);  // placed once the row is read
        }
        return true;
    }

    // At an '&': one of the predefined entities.
    bool Entity() {
        // Numeric references such as &#65; are not listed, so they make the pass decline.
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

    // Written in place, member by member: a cell made aside and copied in would be read back whole
    // right after its halves were stored, which the processor cannot forward.
    void AddCell(std::string_view name, const char* value, std::size_t size) {
        // Grows to 16, 48, 112 cells and never shrinks, so only m_count tells which cells belong
        // to the current row.
        if (m_count == m_cells.size()) m_cells.resize(m_count * 2 + 16);
        Cell& cell = m_cells[m_count++];
        cell.name = name;
        cell.value = std::string_view(value, size);
    }

    void Deliver(std::size_t offset) {
        // Only the address is set anew; the size AddCell stored is already right.
        for (const auto& [index, at] : m_copied)
            m_cells[index].value = std::string_view(m_scratch.data() + at, m_cells[index].value.size());
        // Matching names are not enough: a row with a and b after one with a, b and c matches at
        // both indexes, and only the count differs. The m_rows test keeps a first row without
        // cells from passing as a repeat.
        m_sameColumns = m_sameColumns && m_rows > 0 && m_count == m_lastNames.size();
        ++m_rows;
        if (!m_sameColumns) {
            m_lastNames.clear();
            for (std::size_t i = 0; i < m_count; ++i)
                m_lastNames.push_back(m_cells[i].name);
        }
        m_sink.Row(m_cells.data(), m_count, offset, m_sameColumns);
    }

    const char* m_begin;
    const char* m_p;
    const char* m_e;
    RowSink& m_sink;
    std::vector<std::string_view> m_open;  // the names of the open elements
    std::vector<Cell> m_cells;             // of the row being read: the first m_count
    std::size_t m_count = 0;
    std::vector<std::pair<std::size_t, std::size_t>>
        m_copied;                               // its cells in the scratch text: index, offset
    std::vector<std::string_view> m_lastNames;  // the cell names of the last row
    bool m_sameColumns = false;
    std::size_t m_rows = 0;  // delivered
    std::string m_scratch;
};

}  // namespace

Outcome Scan(std::string_view text, RowSink& sink) {
    return Scanner(text, sink).Run() ? Outcome::Read : Outcome::Declined;
}

}  // namespace TableScan
