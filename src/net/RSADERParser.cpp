/*
 * Decodes DER into a tree of elements and builds RSA keys from the numbers found in it. A Reader
 * moves forward over the bytes; DecodeOne reads one element and, for a constructed one, recurses
 * through the Reader form of DERDecode to collect the children. The key parsers then pick children
 * by fixed position, and Child and Content throw DERError where the shape differs. CreateEncoder
 * and CreateDecoder hand the numbers to Engine::RsaKey. The overloads that take a string expect
 * hexadecimal and convert it first.
 */
#include "net/RSADERParser.h"

#include <fmt/format.h>

namespace {

// The returned reference points into n's tree, so the root must stay alive while it is used. The
// same goes for Content.
const DERNotation& Child(const DERNotation& n, std::size_t index, const char* what) {
    if (!n.constructed || n.constructed->size() <= index) {
        throw DERError(fmt::format("DER: {0} is missing", what));
    }
    return (*n.constructed)[index];
}

const std::vector<uint8_t>& Content(const DERNotation& n, const char* what) {
    if (!n.content) throw DERError(fmt::format("DER: {0} is not a primitive element", what));
    return *n.content;
}

}  // namespace

uint8_t RSADERParser::Reader::ReadByte() {
    if (m_pos >= m_size) throw DERError("DER: data ends inside an element");
    return m_data[m_pos++];
}

std::vector<uint8_t> RSADERParser::Reader::ReadBytes(std::size_t count) {
    // Comparing with what remains, instead of adding count to the position, cannot wrap around. On
    // failure the position has not moved.
    if (count > remaining()) {
        throw DERError(fmt::format("DER: an element of {0} bytes runs past the end of its data", count));
    }
    std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + count);
    m_pos += count;
    return out;
}

// A first byte below 0x80 is the length itself; 0x81 and 0x82 announce one or two big-endian
// bytes. 82 01 0A gives 1 * 256 + 10 = 266. Other forms throw, so a length is at most 65535.
int32_t RSADERParser::DERGetNLength(Reader& reader) {
    const uint8_t b = reader.ReadByte();
    if (b < 0x80) return b;
    if (b == 0x81) return reader.ReadByte();
    if (b == 0x82) {
        // The high byte is read in a statement of its own, because the order of two reads within
        // one expression is not fixed.
        const int32_t hi = reader.ReadByte();
        return hi * 256 + reader.ReadByte();
    }
    throw DERError("DERGetNLength Unexpected length");
}

DERNotation RSADERParser::DecodeOne(Reader& reader, int depth) {
    // Nesting depth comes from the input, so this bound keeps the recursion from exhausting the
    // stack.
    if (depth > kMaxDepth) throw DERError("DER: elements nested too deep");
    DERNotation n;
    n.tag = reader.ReadByte();
    const std::size_t length = static_cast<std::size_t>(DERGetNLength(reader));
    // Bit 0x20 marks a constructed element. A SEQUENCE (0x30) has it; an INTEGER (0x02) or BIT
    // STRING (0x03) does not and is kept as raw bytes, even when those bytes hold more DER.
    if ((n.tag & 0x20) == 0) {
        n.content = reader.ReadBytes(length);
    } else {
        if (length > reader.remaining()) {
            throw DERError(fmt::format("DER: an element of {0} bytes runs past the end of its data", length));
        }
        // Set before the children are read, so an element of length 0 has an empty list, which
        // differs from a primitive element with no list.
        n.constructed.emplace();
        DERDecode(reader, length, n, depth + 1);
    }
    return n;
}

DERNotation RSADERParser::DERDecode(const std::vector<uint8_t>& data, std::size_t offset) {
    if (offset > data.size()) throw DERError("DER: offset past the end of the data");
    Reader reader(data.data() + offset, data.size() - offset);
    // Reads a single element; bytes after it are ignored.
    return DecodeOne(reader, 0);
}

void RSADERParser::DERDecode(Reader& reader, std::size_t len, DERNotation& parent, int depth) {
    if (!parent.constructed) parent.constructed.emplace();
    const std::size_t end = reader.position() + len;
    while (reader.position() < end) {
        parent.constructed->push_back(DecodeOne(reader, depth));
        // A child may fit the reader's data and still overrun its parent: in a parent of length 4,
        // the child 02 03 with its 3 content bytes takes 5.
        if (reader.position() > end) throw DERError("DER: a child runs past the end of its parent");
    }
}

RSAPublicParameters RSADERParser::ParsePublicKey(const std::vector<uint8_t>& PubKeyBytes) {
    // Needs a name of its own, since bits refers into this tree.
    const DERNotation outer = DERDecode(PubKeyBytes, 0);
    const std::vector<uint8_t>& bits =
        Content(Child(outer, 1, "the key's BIT STRING"), "the key's BIT STRING");
    if (bits.empty()) throw DERError("DER: the key's BIT STRING is empty");
    // The first byte of a BIT STRING counts its unused bits, so the nested key starts at offset 1.
    // The check above guarantees that this byte exists.
    const DERNotation inner = DERDecode(bits, 1);
    RSAPublicParameters p;
    // INTEGER contents are copied as they stand, including the leading zero byte DER puts before a
    // number whose top bit is set.
    p.modulus = Content(Child(inner, 0, "the modulus"), "the modulus");
    p.exponent = Content(Child(inner, 1, "the public exponent"), "the public exponent");
    return p;
}

RSAPublicParameters RSADERParser::ParsePublicKey(const std::string& PubKey) {
    return ParsePublicKey(HexStringToBytes(PubKey));
}

Engine::RsaKey::PrivateParams RSADERParser::ParsePrivateKey(const std::vector<uint8_t>& PrivKeyBytes) {
    const DERNotation outer = DERDecode(PrivKeyBytes, 0);
    // Child 2 is an OCTET STRING, which has no unused-bits byte, so its DER starts at offset 0.
    const DERNotation key = DERDecode(Content(Child(outer, 2, "the private key"), "the private key"), 0);
    Engine::RsaKey::PrivateParams p;
    // This order must match the order of the numbers in the DER. Child 0 is the version, hence i +
    // 1 in the loop.
    std::vector<uint8_t>* fields[] = {&p.modulus, &p.publicExponent, &p.privateExponent, &p.prime1,
                                      &p.prime2,  &p.exponent1,      &p.exponent2,       &p.coefficient};
    for (std::size_t i = 0; i < 8; ++i)
        *fields[i] =
            Content(Child(key, i + 1, "an RSA private key parameter"), "an RSA private key parameter");
    return p;
}

Engine::RsaKey::PrivateParams RSADERParser::ParsePrivateKey(const std::string& PrivKey) {
    return ParsePrivateKey(HexStringToBytes(PrivKey));
}

std::shared_ptr<Engine::RsaKey> RSADERParser::CreateEncoder(const std::vector<uint8_t>& PubKeyBytes) {
    RSAPublicParameters p = ParsePublicKey(PubKeyBytes);
    return Engine::RsaKey::FromPublic(p.modulus, p.exponent);
}

std::shared_ptr<Engine::RsaKey> RSADERParser::CreateEncoder(const std::string& PubKey) {
    return CreateEncoder(HexStringToBytes(PubKey));
}

std::shared_ptr<Engine::RsaKey> RSADERParser::CreateDecoder(const std::vector<uint8_t>& PrivKeyBytes) {
    return Engine::RsaKey::FromPrivate(ParsePrivateKey(PrivKeyBytes));
}

std::shared_ptr<Engine::RsaKey> RSADERParser::CreateDecoder(const std::string& PrivKey) {
    return CreateDecoder(HexStringToBytes(PrivKey));
}

std::string RSADERParser::BytesToHexString(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes)
        out += fmt::format("{0:02X}", b);
    return out;
}

// An odd count leaves the last digit as a byte of its own: ABC gives AB 0C. Empty text gives no
// bytes, and a prefix such as 0x throws because x is not a digit.
std::vector<uint8_t> RSADERParser::HexStringToBytes(std::string text) {
    if (text.size() % 2 != 0) text += ' ';
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument(fmt::format("\"{0}\" is not a hexadecimal digit", c));
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // A pair ending in the appended blank is a single digit, as a number conversion reads it.
        if (text[i + 1] == ' ') {
            out.push_back(static_cast<uint8_t>(digit(text[i])));
        } else {
            out.push_back(static_cast<uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
        }
    }
    return out;
}

// Tags are printed in decimal and contents in hexadecimal: 30 03 02 01 03 becomes
// {tag:48,constructed:[{tag:2,content:03}]}.
std::string RSADERParser::DERDump(const DERNotation& notation) {
    std::string out = fmt::format("{{tag:{0}", notation.tag);
    if (notation.content) out += ",content:" + BytesToHexString(*notation.content);
    if (notation.constructed) {
        out += ",constructed:[";
        for (std::size_t i = 0; i < notation.constructed->size(); ++i) {
            if (i > 0) out += ",";
            out += DERDump((*notation.constructed)[i]);
        }
        out += "]";
    }
    out += "}";
    return out;
}
