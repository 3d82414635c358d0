// sproto.core: the scripts' own sproto codec, over the shell's schema model.
//
//   local core = require "sproto.core"
//
//   core.load(text [, dialect])          a schema object from schema text; dialect is "base" (the
//                                        default) or "extended"; bad text raises the parser's error
//   schema:encode(typeName, value)       the record's wire bytes (a string)
//   schema:decode(typeName, bytes [, i]) the record read from bytes at position i (default 1) as a
//                                        table, and the position just after it
//   schema:pencode(typeName, value)      encode, then pack
//   schema:pdecode(typeName, packed)     unpack, then decode; returns the table only
//   schema:protocol(nameOrTag)           name, tag, request type name or nil, response type name or
//                                        nil; nothing at all for an unknown protocol
//   core.pack(bytes) / core.unpack(bytes)
//                                        the zero-packing of encoded messages; unpack raises an error
//                                        for input that ends inside a segment
//   core.rpc(host, packageName [, attach])
//                                        an envelope: `host` holds the package header type and the
//                                        protocols the server sends, `attach` the protocols the client
//                                        sends (as on the native side)
//   rpc:request(protoName [, value [, session]])
//                                        one packed request; a session other than 0 is remembered
//                                        with its protocol until its response is dispatched
//   rpc:response(session [, value])      the packed answer to a server request of that session
//   rpc:dispatch(bytes [, unpacked])     reads one packed message (already unpacked when `unpacked` is
//                                        true, as the network hooks hand it over) and returns
//                                        op ("request" or "response"), protocol name or nil, session,
//                                        decoded value or nil, protocol tag or nil
//   rpc:session(session)                 the protocol name remembered for the session, or nil
//
// Values: a record is a table keyed by field name; keys the type does not declare are ignored and a
// nil field is absent. Integers are numbers with no fraction (32-bit or 64-bit on the wire as their
// size needs); double and integer(N) fields take any finite number; string and bytes fields take
// strings; arrays are sequences; a map field `*Type(key)` takes a sequence of records or a table of
// them (in its iteration order) and decodes to a table keyed by each record's key value. A value of
// the wrong kind, an unknown type, bytes that do not decode and records nested past the codec's depth
// limit raise Lua errors. Numbers are Lua numbers: 64-bit integers past 2^53 lose precision.
//
// The encoder walks the schema and reads the Lua table directly, and the decoder builds Lua tables
// directly from the wire, with no message tree in between; the bytes are those of SpCodec for the
// same message.

#include "sproto/lua/SprotoCore_lua.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sproto/SpCodec.h"
#include "sproto/SpDecimal.h"
#include "sproto/SpErrors.h"
#include "sproto/SpPacker.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpStream.h"
#include "sproto/SpTypeManager.h"

namespace {

constexpr const char* kSchemaMeta = "sproto.core.schema";
constexpr const char* kRpcMeta = "sproto.core.rpc";
constexpr int kMaxDepth = SpCodec::kMaxDepth;

// Raised anywhere below; the C functions turn it into a Lua error once every C++ frame has unwound.
class Fault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An output buffer kept between calls: encoding a message costs no allocation once it has grown.
// Lua runs on one thread and the walkers never call back into Lua, so a buffer is never used twice
// at once.
class Out {
public:
    void Reset() { mSize = 0; }
    size_t Size() const { return mSize; }
    const uint8_t* Data() const { return mBytes.data(); }
    uint8_t* Data() { return mBytes.data(); }
    uint8_t* Grow(size_t n) {
        if (n > kLimit - mSize) throw Fault("SpCodec: the message grows past 2 GiB");
        if (mSize + n > mBytes.size()) mBytes.resize(std::max(mBytes.size() * 2, mSize + n + 256));
        uint8_t* p = mBytes.data() + mSize;
        mSize += n;
        return p;
    }
    void Truncate(size_t size) { mSize = size; }
    void Put(const void* data, size_t n) {
        if (n) std::memcpy(Grow(n), data, n);
    }
    void U8(uint8_t v) { *Grow(1) = v; }
    void U16(uint16_t v) { Put(&v, 2); }
    void I32(int32_t v) { Put(&v, 4); }
    void I64(int64_t v) { Put(&v, 8); }
    void Patch16(size_t at, uint16_t v) { std::memcpy(mBytes.data() + at, &v, 2); }
    // The length of the part that starts with a 4-byte length at `at`.
    void PatchLength(size_t at) {
        const int32_t n = static_cast<int32_t>(mSize - at - 4);
        std::memcpy(mBytes.data() + at, &n, 4);
    }

private:
    static constexpr size_t kLimit = 0x7FFFFFF0;
    std::vector<uint8_t> mBytes;
    size_t mSize = 0;
};

Out& EncodeBuffer() {
    static Out out;
    return out;
}
Out& PackBuffer() {
    static Out out;
    return out;
}
Out& UnpackBuffer() {
    static Out out;
    return out;
}

enum class Kind { Integer, Decimal, Double, Boolean, String, Bytes, Record, Unresolved };

Kind KindOf(const SpTypeManager& m, const SpField& f) {
    const SpType* t = f.Type;
    if (!t) return Kind::Unresolved;
    if (t == m.Integer().get()) return f.IsDecimal ? Kind::Decimal : Kind::Integer;
    if (t == m.Double().get()) return Kind::Double;
    if (t == m.Boolean().get()) return Kind::Boolean;
    if (t == m.String().get()) return Kind::String;
    if (t == m.Bytes().get()) return Kind::Bytes;
    return Kind::Record;
}

const char* LuaKind(lua_State* L, int idx) {
    return lua_typename(L, lua_type(L, idx));
}

// The number as a 64-bit integer, when it is one.
bool ToInteger(double d, int64_t& v) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    v = static_cast<int64_t>(d);
    return static_cast<double>(v) == d;
}

bool Wide(int64_t v) {
    return v < INT32_MIN || v > INT32_MAX;
}

using SpDecimal::kPow10;

int Absolute(lua_State* L, int idx) {
    return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
}

// Lua table -> wire, walking the record type's fields in tag order.
class Encoder {
public:
    Encoder(lua_State* L, const SpTypeManager& m, Out& out) : L(L), m(m), out(out) {}

    void Record(const SpType* type, int idx, int depth) {
        idx = Absolute(L, idx);
        if (depth > kMaxDepth)
            throw Fault(
                fmt::format("SpCodec: {0} is nested more than {1} levels deep", type->Name, kMaxDepth));
        if (!lua_checkstack(L, 8)) throw Fault("SpCodec: out of Lua stack");
        const size_t start = out.Size();
        out.U16(0);
        int fn = 0;
        const int base = lua_gettop(L);
        if (type->Fields) {
            const auto& fields = *type->Fields;
            int prevTag = -1;
            for (size_t tag = 0; tag < fields.size(); ++tag) {
                const SpField* f = fields[tag].get();
                if (!f) continue;
                const Kind kind = KindOf(m, *f);
                if (kind == Kind::Unresolved) continue;
                lua_pushlstring(L, f->Name.data(), f->Name.size());
                lua_rawget(L, idx);
                if (lua_isnil(L, -1)) {
                    lua_pop(L, 1);
                    continue;
                }
                const uint16_t entry = Inline(*type, *f, kind);
                const int d = static_cast<int>(tag) - prevTag;
                if (d >= 2) {
                    out.U16(static_cast<uint16_t>(2 * d - 3));
                    ++fn;
                }
                out.U16(entry);
                ++fn;
                prevTag = static_cast<int>(tag);
                if (entry != 0) {
                    lua_pop(L, 1);
                } else {
                    // Kept on the stack with its field for the data parts, which follow all entries.
                    if (!lua_checkstack(L, 4)) throw Fault("SpCodec: out of Lua stack");
                    lua_pushlightuserdata(L, const_cast<SpField*>(f));
                    lua_insert(L, -2);
                }
            }
        }
        const int top = lua_gettop(L);
        for (int i = base + 1; i < top; i += 2) {
            const auto* f = static_cast<const SpField*>(lua_touserdata(L, i));
            DataPart(*type, *f, i + 1, depth);
        }
        lua_settop(L, base);
        out.Patch16(start, static_cast<uint16_t>(fn));
    }

private:
    [[noreturn]] void WrongKind(const SpType& type, const SpField& f, const char* expected, int idx) {
        throw Fault(fmt::format("SpCodec: field {0}.{1} expects {2}, got {3}", type.Name, f.Name, expected,
                                LuaKind(L, idx)));
    }

    int64_t Integer(const SpType& type, const SpField& f, int idx) {
        int64_t v = 0;
        if (lua_type(L, idx) != LUA_TNUMBER || !ToInteger(lua_tonumber(L, idx), v)) {
            if (lua_type(L, idx) == LUA_TNUMBER)
                throw Fault(fmt::format("SpCodec: field {0}.{1} expects an integer, got {2}", type.Name,
                                        f.Name, lua_tonumber(L, idx)));
            WrongKind(type, f, "an integer", idx);
        }
        return v;
    }

    int64_t Decimal(const SpType& type, const SpField& f, int idx) {
        if (lua_type(L, idx) != LUA_TNUMBER) WrongKind(type, f, "a number", idx);
        int64_t v = 0;
        if (const SpDecimal::Fault fault =
                SpDecimal::Scale(static_cast<double>(lua_tonumber(L, idx)), f.DecimalPlaces, v);
            fault != SpDecimal::Fault::None) {
            throw Fault(fmt::format("SpCodec: the decimal field {0} cannot hold the value: {1}", f.Name,
                                    SpDecimal::Reason(fault, f.DecimalPlaces)));
        }
        return v;
    }

    double Number(const SpType& type, const SpField& f, int idx) {
        if (lua_type(L, idx) != LUA_TNUMBER) WrongKind(type, f, "a number", idx);
        return lua_tonumber(L, idx);
    }

    // The entry of the value on top: the inline value, or 0 for a data part. Checks the value's kind.
    uint16_t Inline(const SpType& type, const SpField& f, Kind kind) {
        if (f.IsArray) {
            if (!lua_istable(L, -1)) WrongKind(type, f, "a table", -1);
            return 0;
        }
        switch (kind) {
            case Kind::Boolean:
                if (!lua_isboolean(L, -1)) WrongKind(type, f, "a boolean", -1);
                return lua_toboolean(L, -1) ? 4 : 2;
            case Kind::Integer: {
                const int64_t v = Integer(type, f, -1);
                return v >= 0 && v <= 0x7FFE ? static_cast<uint16_t>(v * 2 + 2) : 0;
            }
            case Kind::Decimal: {
                const int64_t v = Decimal(type, f, -1);
                return v >= 0 && v <= 0x7FFE ? static_cast<uint16_t>(v * 2 + 2) : 0;
            }
            case Kind::Double:
                Number(type, f, -1);
                return 0;
            case Kind::String:
            case Kind::Bytes:
                if (lua_type(L, -1) != LUA_TSTRING) WrongKind(type, f, "a string", -1);
                return 0;
            case Kind::Record:
                if (!lua_istable(L, -1)) WrongKind(type, f, "a table", -1);
                return 0;
            case Kind::Unresolved:
                break;
        }
        return 0;
    }

    void String(int idx) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        if (n > 0x7FFFFFF0) throw Fault("SpCodec: a string is longer than 2 GiB");
        out.I32(static_cast<int32_t>(n));
        out.Put(s, n);
    }

    void Nested(const SpType* type, int idx, int depth) {
        const size_t at = out.Size();
        out.I32(0);
        Record(type, idx, depth);
        out.PatchLength(at);
    }

    void DataPart(const SpType& type, const SpField& f, int idx, int depth) {
        if (f.IsArray) {
            Array(type, f, idx, depth);
            return;
        }
        switch (KindOf(m, f)) {
            case Kind::Integer: {
                const int64_t v = Integer(type, f, idx);
                if (Wide(v)) {
                    out.I32(8);
                    out.I64(v);
                } else {
                    out.I32(4);
                    out.I32(static_cast<int32_t>(v));
                }
                return;
            }
            case Kind::Decimal: {
                const int64_t v = Decimal(type, f, idx);
                if (Wide(v)) {
                    out.I32(8);
                    out.I64(v);
                } else {
                    out.I32(4);
                    out.I32(static_cast<int32_t>(v));
                }
                return;
            }
            case Kind::Double:
                out.I32(8);
                out.I64(std::bit_cast<int64_t>(Number(type, f, idx)));
                return;
            case Kind::String:
            case Kind::Bytes:
                String(idx);
                return;
            case Kind::Record:
                Nested(f.Type, idx, depth + 1);
                return;
            case Kind::Boolean:
            case Kind::Unresolved:
                break;
        }
    }

    // Pushes element i of the sequence at idx; a hole is an error.
    void Element(const SpType& type, const SpField& f, int idx, size_t i) {
        lua_rawgeti(L, idx, static_cast<int>(i));
        if (lua_isnil(L, -1))
            throw Fault(fmt::format("SpCodec: array {0}.{1} has no element {2}", type.Name, f.Name, i));
    }

    void Array(const SpType& type, const SpField& f, int idx, int depth) {
        const size_t at = out.Size();
        out.I32(0);
        const size_t n = lua_objlen(L, idx);
        if (n > 0x7FFFFFF0) throw Fault("SpCodec: an array is too long");
        const Kind kind = KindOf(m, f);
        switch (kind) {
            case Kind::Integer:
            case Kind::Decimal: {
                bool wide = false;
                for (size_t i = 1; i <= n; ++i) {
                    Element(type, f, idx, i);
                    wide = wide || Wide(kind == Kind::Integer ? Integer(type, f, -1) : Decimal(type, f, -1));
                    lua_pop(L, 1);
                }
                out.U8(wide ? 8 : 4);
                for (size_t i = 1; i <= n; ++i) {
                    lua_rawgeti(L, idx, static_cast<int>(i));
                    const int64_t v = kind == Kind::Integer ? Integer(type, f, -1) : Decimal(type, f, -1);
                    lua_pop(L, 1);
                    if (wide) {
                        out.I64(v);
                    } else {
                        out.I32(static_cast<int32_t>(v));
                    }
                }
                break;
            }
            case Kind::Double:
                out.U8(8);
                for (size_t i = 1; i <= n; ++i) {
                    Element(type, f, idx, i);
                    out.I64(std::bit_cast<int64_t>(Number(type, f, -1)));
                    lua_pop(L, 1);
                }
                break;
            case Kind::Boolean:
                for (size_t i = 1; i <= n; ++i) {
                    Element(type, f, idx, i);
                    if (!lua_isboolean(L, -1)) WrongKind(type, f, "booleans", -1);
                    out.U8(lua_toboolean(L, -1) ? 1 : 0);
                    lua_pop(L, 1);
                }
                break;
            case Kind::String:
            case Kind::Bytes:
                for (size_t i = 1; i <= n; ++i) {
                    Element(type, f, idx, i);
                    if (lua_type(L, -1) != LUA_TSTRING) WrongKind(type, f, "strings", -1);
                    String(-1);
                    lua_pop(L, 1);
                }
                break;
            case Kind::Record:
                if (f.IsMap() && n == 0) {
                    // A table keyed by anything: its records in the order the table gives them.
                    lua_pushnil(L);
                    while (lua_next(L, idx) != 0) {
                        if (!lua_istable(L, -1)) WrongKind(type, f, "tables of records", -1);
                        Nested(f.Type, -1, depth + 1);
                        lua_pop(L, 1);
                    }
                    break;
                }
                for (size_t i = 1; i <= n; ++i) {
                    Element(type, f, idx, i);
                    if (!lua_istable(L, -1)) WrongKind(type, f, "records (tables)", -1);
                    Nested(f.Type, -1, depth + 1);
                    lua_pop(L, 1);
                }
                break;
            case Kind::Unresolved:
                break;
        }
        out.PatchLength(at);
    }

    lua_State* L;
    const SpTypeManager& m;
    Out& out;
};

[[noreturn]] void Malformed(const SpType& type, std::string_view what) {
    throw Fault(fmt::format("SpCodec: {0} does not decode: {1}", type.Name, what));
}

int32_t LoadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int64_t LoadI64(const uint8_t* p) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Wire -> Lua tables. Every read is checked against the end of its part.
class Decoder {
public:
    Decoder(lua_State* L, const SpTypeManager& m) : L(L), m(m) {}

    // Pushes the record read from data[0, size) and answers the bytes it took.
    size_t Record(const SpType* type, const uint8_t* data, size_t size, int depth) {
        if (depth > kMaxDepth)
            throw Fault(
                fmt::format("SpCodec: {0} is nested more than {1} levels deep", type->Name, kMaxDepth));
        if (!lua_checkstack(L, 8)) throw Fault("SpCodec: out of Lua stack");
        if (size < 2) Malformed(*type, "the record ends before its field count");
        const size_t fn = LoadU16(data);
        if (size - 2 < fn * 2) Malformed(*type, "the record ends inside its field entries");
        const uint8_t* entries = data + 2;
        lua_createtable(L, 0, type->Fields ? static_cast<int>(type->Fields->size()) : 0);
        const int table = lua_gettop(L);

        int tag = 0;
        for (size_t i = 0; i < fn; ++i) {
            const uint16_t v = LoadU16(entries + i * 2);
            if (v == 0) {
                ++tag;
            } else if (v & 1) {
                tag += (v + 1) / 2;
            } else {
                if (const SpField* f = type->GetFieldByTag(tag); f && f->Type) {
                    const double n = v / 2 - 1;
                    Key(*f);
                    if (f->IsArray)
                        Malformed(*type, fmt::format("the array {0} has an inline value", f->Name));
                    switch (KindOf(m, *f)) {
                        case Kind::Integer:
                            lua_pushnumber(L, n);
                            break;
                        case Kind::Decimal:
                            lua_pushnumber(L, n / kPow10[f->DecimalPlaces]);
                            break;
                        case Kind::Boolean:
                            lua_pushboolean(L, n != 0);
                            break;
                        default:
                            Malformed(*type, fmt::format("the field {0} has an inline value", f->Name));
                    }
                    lua_rawset(L, table);
                }
                ++tag;
            }
        }

        size_t pos = 2 + fn * 2;
        tag = 0;
        for (size_t i = 0; i < fn; ++i) {
            const uint16_t v = LoadU16(entries + i * 2);
            if (v & 1) {
                tag += (v + 1) / 2;
                continue;
            }
            if (v == 0) {
                if (size - pos < 4) Malformed(*type, "the record ends before a data part's length");
                const int32_t length = LoadI32(data + pos);
                pos += 4;
                if (length < 0 || static_cast<size_t>(length) > size - pos)
                    Malformed(*type, "a data part is longer than the record");
                const SpField* f = type->GetFieldByTag(tag);
                if (f && f->Type) {
                    Key(*f);
                    Value(*type, *f, data + pos, static_cast<size_t>(length), depth);
                    lua_rawset(L, table);
                }
                pos += static_cast<size_t>(length);
            }
            ++tag;
        }
        return pos;
    }

private:
    void Key(const SpField& f) { lua_pushlstring(L, f.Name.data(), f.Name.size()); }

    void Value(const SpType& type, const SpField& f, const uint8_t* p, size_t n, int depth) {
        if (f.IsArray) {
            Array(type, f, p, n, depth);
            return;
        }
        switch (KindOf(m, f)) {
            case Kind::Integer:
                if (n == 4) {
                    lua_pushnumber(L, LoadI32(p));
                } else if (n == 8) {
                    lua_pushnumber(L, static_cast<double>(LoadI64(p)));
                } else {
                    Malformed(type, fmt::format("the integer {0} has {1} bytes", f.Name, n));
                }
                return;
            case Kind::Decimal:
                if (n != 4 && n != 8)
                    Malformed(type, fmt::format("the decimal {0} has {1} bytes", f.Name, n));
                lua_pushnumber(
                    L, (n == 8 ? static_cast<double>(LoadI64(p)) : LoadI32(p)) / kPow10[f.DecimalPlaces]);
                return;
            case Kind::Double:
                if (n != 8) Malformed(type, fmt::format("the double {0} has {1} bytes", f.Name, n));
                lua_pushnumber(L, std::bit_cast<double>(LoadI64(p)));
                return;
            case Kind::String:
            case Kind::Bytes:
                lua_pushlstring(L, reinterpret_cast<const char*>(p), n);
                return;
            case Kind::Record:
                if (Record(f.Type, p, n, depth + 1) > n) Malformed(type, "a nested record overruns its part");
                return;
            case Kind::Boolean:
            case Kind::Unresolved:
                break;
        }
        Malformed(type, fmt::format("the boolean {0} has a data part", f.Name));
    }

    // The number of length-prefixed elements in p[0, n).
    size_t CountElements(const SpType& type, const SpField& f, const uint8_t* p, size_t n) {
        size_t count = 0;
        for (size_t pos = 0; pos < n; ++count) {
            if (n - pos < 4)
                Malformed(type, fmt::format("the array {0} ends inside an element length", f.Name));
            const int32_t length = LoadI32(p + pos);
            pos += 4;
            if (length < 0 || static_cast<size_t>(length) > n - pos)
                Malformed(type, fmt::format("an element of {0} is longer than the array", f.Name));
            pos += static_cast<size_t>(length);
        }
        return count;
    }

    static int SizeHint(size_t count) { return count > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int>(count); }

    void Array(const SpType& type, const SpField& f, const uint8_t* p, size_t n, int depth) {
        const Kind kind = KindOf(m, f);
        if (kind == Kind::Integer || kind == Kind::Decimal || kind == Kind::Double) {
            if (n <= 1) {
                lua_createtable(L, 0, 0);
                return;
            }
            const size_t size = p[0];
            if (kind == Kind::Double ? size != 8 : size != 4 && size != 8)
                Malformed(type, fmt::format("the array {0} has elements of {1} bytes", f.Name, size));
            if ((n - 1) % size != 0)
                Malformed(type, fmt::format("the array {0} ends inside an element", f.Name));
            const size_t count = (n - 1) / size;
            lua_createtable(L, SizeHint(count), 0);
            const double scale = kPow10[f.DecimalPlaces];
            const uint8_t* q = p + 1;
            for (size_t i = 0; i < count; ++i, q += size) {
                double v;
                if (kind == Kind::Double) {
                    v = std::bit_cast<double>(LoadI64(q));
                } else {
                    v = size == 8 ? static_cast<double>(LoadI64(q)) : LoadI32(q);
                    if (kind == Kind::Decimal) v /= scale;
                }
                lua_pushnumber(L, v);
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            return;
        }
        if (kind == Kind::Boolean) {
            lua_createtable(L, SizeHint(n), 0);
            for (size_t i = 0; i < n; ++i) {
                lua_pushboolean(L, p[i] != 0);
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            return;
        }
        const size_t count = CountElements(type, f, p, n);
        const bool map = f.IsMap();
        lua_createtable(L, map ? 0 : SizeHint(count), map ? SizeHint(count) : 0);
        const int list = lua_gettop(L);
        size_t pos = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t length = static_cast<size_t>(LoadI32(p + pos));
            pos += 4;
            if (kind == Kind::Record) {
                if (Record(f.Type, p + pos, length, depth + 1) > length)
                    Malformed(type, fmt::format("an element of {0} overruns its part", f.Name));
                if (map) {
                    // Keyed by the record's key value; a record without one (or with NaN) has no place in the
                    // table.
                    Key(*f.MapKeyField);
                    lua_rawget(L, -2);
                    if (lua_isnil(L, -1) ||
                        (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1)))) {
                        lua_pop(L, 2);
                    } else {
                        lua_insert(L, -2);
                        lua_rawset(L, list);
                    }
                } else {
                    lua_rawseti(L, list, static_cast<int>(i + 1));
                }
            } else {
                lua_pushlstring(L, reinterpret_cast<const char*>(p + pos), length);
                lua_rawseti(L, list, static_cast<int>(i + 1));
            }
            pos += length;
        }
    }

    lua_State* L;
    const SpTypeManager& m;
};

// ---- the error boundary ----

// Runs the body; a C++ exception becomes a Lua error only after the body's frames are gone, so no
// destructor is skipped by Lua's unwinding.
template <class Body>
int Guarded(lua_State* L, Body&& body) {
    bool failed = false;
    try {
        return body();
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        failed = true;
    }
    if (failed) return lua_error(L);
    return 0;
}

// ---- schema objects ----

struct SchemaBox {
    std::shared_ptr<SpTypeManager> manager;
};

SpTypeManager& CheckSchema(lua_State* L, int idx) {
    auto* box = static_cast<SchemaBox*>(luaL_checkudata(L, idx, kSchemaMeta));
    if (!box->manager) luaL_error(L, "sproto.core: the schema is gone");
    return *box->manager;
}

std::shared_ptr<SpTypeManager> SchemaOf(lua_State* L, int idx) {
    CheckSchema(L, idx);
    return static_cast<SchemaBox*>(lua_touserdata(L, idx))->manager;
}

const SpType* RecordType(SpTypeManager& m, std::string_view name) {
    std::shared_ptr<SpType> type = m.GetType(name);
    if (!type) throw Fault(fmt::format("SpCodec: no type named {0}", name));
    if (m.IsBuildinType(type.get())) throw Fault(fmt::format("SpCodec: {0} is not a record type", name));
    return type.get();
}

std::string_view CheckView(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, idx, &n);
    return {s, n};
}

void PushOut(lua_State* L, const Out& out) {
    lua_pushlstring(L, reinterpret_cast<const char*>(out.Data()), out.Size());
}

// Encodes the table at idx into the encode buffer (after what it holds).
void EncodeInto(lua_State* L, const SpTypeManager& m, const SpType* type, int idx, Out& out) {
    Encoder(L, m, out).Record(type, idx, 0);
}

// Packs src[0, n) into dst; the source must have room for its padding (up to 7 zeros after n).
void PackInto(Out& src, Out& dst) {
    const size_t n = src.Size();
    const size_t padded = (n + 7) & ~size_t{7};
    if (padded != n) std::memset(src.Grow(padded - n), 0, padded - n);
    const size_t groups = padded / 8;
    dst.Reset();
    uint8_t* begin = dst.Grow(groups * 10 + 16);
    uint8_t* end = SpPacker::PackGroups(src.Data(), static_cast<int>(groups), begin);
    dst.Truncate(static_cast<size_t>(end - dst.Data()));
    src.Truncate(n);
}

// Unpacks the bytes into the unpack buffer.
void UnpackInto(std::string_view packed, Out& dst) {
    if (packed.size() > 0x0FFFFFFF) throw Fault("SpPacker: the packed input is longer than 256 MiB");
    const int n = static_cast<int>(packed.size());
    bool ok = false;
    {
        SpStream in(std::vector<uint8_t>(packed.begin(), packed.end()), 0, n, n);
        SpStream out(n * 2 + 64);
        ok = SpPacker::Unpack(&in, &out);
        if (ok) {
            dst.Reset();
            dst.Put(out.Data() + out.Offset(), static_cast<size_t>(out.Length()));
        }
    }
    if (!ok) throw Fault("SpPacker: the packed input ends inside a segment");
}

int Load(lua_State* L) {
    const std::string_view text = CheckView(L, 1);
    const char* dialectName = luaL_optstring(L, 2, "base");
    SpSchemaDialect dialect;
    if (std::strcmp(dialectName, "base") == 0) {
        dialect = SpSchemaDialect::Base;
    } else if (std::strcmp(dialectName, "extended") == 0) {
        dialect = SpSchemaDialect::Extended;
    } else {
        return luaL_error(L, "sproto.core: unknown schema dialect '%s' (base or extended)", dialectName);
    }
    void* memory = lua_newuserdata(L, sizeof(SchemaBox));
    auto* box = new (memory) SchemaBox{};
    luaL_getmetatable(L, kSchemaMeta);
    lua_setmetatable(L, -2);
    return Guarded(L, [&] {
        box->manager = SpTypeManager::Import(text, dialect);
        return 1;
    });
}

int SchemaGc(lua_State* L) {
    static_cast<SchemaBox*>(luaL_checkudata(L, 1, kSchemaMeta))->~SchemaBox();
    return 0;
}

// schema:encode(type, t) and schema:pencode(type, t): the record's bytes, zero-packed for the second.
int EncodeRecord(lua_State* L, bool packed) {
    SpTypeManager& m = CheckSchema(L, 1);
    const std::string_view name = CheckView(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    return Guarded(L, [&] {
        Out& out = EncodeBuffer();
        out.Reset();
        EncodeInto(L, m, RecordType(m, name), 3, out);
        if (!packed) {
            PushOut(L, out);
            return 1;
        }
        PackInto(out, PackBuffer());
        PushOut(L, PackBuffer());
        return 1;
    });
}

int Encode(lua_State* L) {
    return EncodeRecord(L, false);
}

int PEncode(lua_State* L) {
    return EncodeRecord(L, true);
}

int Decode(lua_State* L) {
    SpTypeManager& m = CheckSchema(L, 1);
    const std::string_view name = CheckView(L, 2);
    const std::string_view bytes = CheckView(L, 3);
    const lua_Number start = luaL_optnumber(L, 4, 1);
    if (!(start >= 1 && start <= static_cast<lua_Number>(bytes.size()) + 1))
        return luaL_error(L, "sproto.core: position %f is outside the bytes", start);
    const size_t from = static_cast<size_t>(start) - 1;
    return Guarded(L, [&] {
        const SpType* type = RecordType(m, name);
        const size_t used = Decoder(L, m).Record(type, reinterpret_cast<const uint8_t*>(bytes.data()) + from,
                                                 bytes.size() - from, 0);
        lua_pushnumber(L, static_cast<lua_Number>(from + used + 1));
        return 2;
    });
}

int PDecode(lua_State* L) {
    SpTypeManager& m = CheckSchema(L, 1);
    const std::string_view name = CheckView(L, 2);
    const std::string_view packed = CheckView(L, 3);
    return Guarded(L, [&] {
        const SpType* type = RecordType(m, name);
        Out& bytes = UnpackBuffer();
        UnpackInto(packed, bytes);
        Decoder(L, m).Record(type, bytes.Data(), bytes.Size(), 0);
        return 1;
    });
}

int PushProtocol(lua_State* L, const SpProtocol* p) {
    if (!p) return 0;
    lua_pushlstring(L, p->Name.data(), p->Name.size());
    lua_pushnumber(L, p->Tag);
    if (p->Request) {
        lua_pushlstring(L, p->Request->Name.data(), p->Request->Name.size());
    } else {
        lua_pushnil(L);
    }
    if (p->Response) {
        lua_pushlstring(L, p->Response->Name.data(), p->Response->Name.size());
    } else {
        lua_pushnil(L);
    }
    return 4;
}

int32_t CheckInt32(lua_State* L, int idx, const char* what) {
    const lua_Number n = luaL_checknumber(L, idx);
    int64_t v = 0;
    if (!ToInteger(n, v) || Wide(v)) luaL_error(L, "sproto.core: %s must be a 32-bit integer", what);
    return static_cast<int32_t>(v);
}

int Protocol(lua_State* L) {
    SpTypeManager& m = CheckSchema(L, 1);
    if (lua_type(L, 2) == LUA_TNUMBER)
        return PushProtocol(L, m.GetProtocolByTag(CheckInt32(L, 2, "a tag")).get());
    return PushProtocol(L, m.GetProtocolByName(CheckView(L, 2)).get());
}

int Pack(lua_State* L) {
    const std::string_view bytes = CheckView(L, 1);
    return Guarded(L, [&] {
        Out& in = EncodeBuffer();
        in.Reset();
        in.Put(bytes.data(), bytes.size());
        PackInto(in, PackBuffer());
        PushOut(L, PackBuffer());
        return 1;
    });
}

int Unpack(lua_State* L) {
    const std::string_view packed = CheckView(L, 1);
    return Guarded(L, [&] {
        UnpackInto(packed, UnpackBuffer());
        PushOut(L, UnpackBuffer());
        return 1;
    });
}

// ---- envelopes ----

struct RpcBox {
    std::shared_ptr<SpTypeManager> host;
    std::shared_ptr<SpTypeManager> attach;
    const SpType* header = nullptr;
    std::unordered_map<int32_t, std::shared_ptr<SpProtocol>> sessions;
};

RpcBox& CheckRpc(lua_State* L, int idx) {
    return *static_cast<RpcBox*>(luaL_checkudata(L, idx, kRpcMeta));
}

int NewRpc(lua_State* L) {
    std::shared_ptr<SpTypeManager> host = SchemaOf(L, 1);
    const std::string_view package = CheckView(L, 2);
    std::shared_ptr<SpTypeManager> attach = lua_isnoneornil(L, 3) ? nullptr : SchemaOf(L, 3);
    std::shared_ptr<SpType> header = host->GetType(package);
    if (!header || host->IsBuildinType(header.get()))
        return luaL_error(L, "sproto.core: the host schema has no record type %s", package.data());
    void* memory = lua_newuserdata(L, sizeof(RpcBox));
    new (memory) RpcBox{std::move(host), std::move(attach), header.get(), {}};
    luaL_getmetatable(L, kRpcMeta);
    lua_setmetatable(L, -2);
    return 1;
}

int RpcGc(lua_State* L) {
    CheckRpc(L, 1).~RpcBox();
    return 0;
}

// Pushes the header record's table: type (when given) and session (when not 0).
void PushHeader(lua_State* L, const int32_t* type, int32_t session) {
    lua_createtable(L, 0, 2);
    if (type) {
        lua_pushnumber(L, *type);
        lua_setfield(L, -2, "type");
    }
    if (session != 0) {
        lua_pushnumber(L, session);
        lua_setfield(L, -2, "session");
    }
}

int RpcRequest(lua_State* L) {
    RpcBox& rpc = CheckRpc(L, 1);
    const std::string_view name = CheckView(L, 2);
    const bool hasValue = !lua_isnoneornil(L, 3);
    if (hasValue) luaL_checktype(L, 3, LUA_TTABLE);
    const int32_t session = lua_isnoneornil(L, 4) ? 0 : CheckInt32(L, 4, "the session");
    std::shared_ptr<SpProtocol> protocol = rpc.attach ? rpc.attach->GetProtocolByName(name) : nullptr;
    if (!protocol) return luaL_error(L, "SpRpc Request Error: cannot encode protocol %s", name.data());
    PushHeader(L, &protocol->Tag, session);
    const int header = lua_gettop(L);
    return Guarded(L, [&] {
        Out& out = EncodeBuffer();
        out.Reset();
        EncodeInto(L, *rpc.host, rpc.header, header, out);
        if (hasValue) {
            if (!protocol->Request)
                throw Fault(fmt::format("SpRpc Request Error: protocol {0} has no request type", name));
            EncodeInto(L, *rpc.attach, protocol->Request.get(), 3, out);
        }
        PackInto(out, PackBuffer());
        if (session != 0) rpc.sessions[session] = protocol;
        PushOut(L, PackBuffer());
        return 1;
    });
}

int RpcResponse(lua_State* L) {
    RpcBox& rpc = CheckRpc(L, 1);
    const int32_t session = CheckInt32(L, 2, "the session");
    const bool hasValue = !lua_isnoneornil(L, 3);
    if (hasValue) luaL_checktype(L, 3, LUA_TTABLE);
    PushHeader(L, nullptr, session);
    const int header = lua_gettop(L);
    return Guarded(L, [&] {
        Out& out = EncodeBuffer();
        out.Reset();
        EncodeInto(L, *rpc.host, rpc.header, header, out);
        if (hasValue && session != 0) {
            auto it = rpc.sessions.find(session);
            if (it != rpc.sessions.end() && it->second && it->second->Response)
                EncodeInto(L, *rpc.host, it->second->Response.get(), 3, out);
        }
        PackInto(out, PackBuffer());
        PushOut(L, PackBuffer());
        return 1;
    });
}

// The header field as a 32-bit number, or nothing when it is absent.
bool HeaderField(lua_State* L, int header, const char* name, int32_t& out) {
    lua_getfield(L, header, name);
    const bool present = lua_type(L, -1) == LUA_TNUMBER;
    int64_t v = 0;
    if (present && ToInteger(lua_tonumber(L, -1), v) && !Wide(v)) out = static_cast<int32_t>(v);
    lua_pop(L, 1);
    return present;
}

int RpcDispatch(lua_State* L) {
    RpcBox& rpc = CheckRpc(L, 1);
    const std::string_view bytes = CheckView(L, 2);
    const bool unpacked = lua_toboolean(L, 3) != 0;
    lua_settop(L, 2);
    return Guarded(L, [&] {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
        size_t size = bytes.size();
        if (!unpacked) {
            try {
                UnpackInto(bytes, UnpackBuffer());
            } catch (const Fault&) {
                throw Fault("SpRpc Dispatch Error: the message does not unpack");
            }
            data = UnpackBuffer().Data();
            size = UnpackBuffer().Size();
        }
        size_t at = 0;
        try {
            at = Decoder(L, *rpc.host).Record(rpc.header, data, size, 0);
        } catch (const Fault& e) {
            throw Fault(fmt::format("SpRpc Dispatch Error: the header does not decode: {0}", e.what()));
        }
        const int header = lua_gettop(L);
        int32_t session = 0, type = 0;
        HeaderField(L, header, "session", session);
        const bool isRequest = HeaderField(L, header, "type", type);
        std::shared_ptr<SpProtocol> protocol;
        SpTypeManager* bodySchema = nullptr;
        const SpType* bodyType = nullptr;
        if (isRequest) {
            protocol = rpc.host->GetProtocolByTag(type);
            if (protocol) {
                bodySchema = rpc.host.get();
                bodyType = protocol->Request.get();
                if (session != 0) rpc.sessions[session] = protocol;
            }
        } else {
            auto it = rpc.sessions.find(session);
            if (it != rpc.sessions.end()) {
                protocol = it->second;
                rpc.sessions.erase(it);
            }
            if (protocol && rpc.attach) {
                bodySchema = rpc.attach.get();
                bodyType = protocol->Response.get();
            }
        }
        lua_pushstring(L, isRequest ? "request" : "response");
        if (protocol) {
            lua_pushlstring(L, protocol->Name.data(), protocol->Name.size());
        } else {
            lua_pushnil(L);
        }
        lua_pushnumber(L, session);
        // A message that ends with its header has no body.
        if (bodyType && size - at >= 2) {
            Decoder(L, *bodySchema).Record(bodyType, data + at, size - at, 0);
        } else {
            lua_pushnil(L);
        }
        if (isRequest) {
            lua_pushnumber(L, type);
        } else if (protocol) {
            lua_pushnumber(L, protocol->Tag);
        } else {
            lua_pushnil(L);
        }
        return 5;
    });
}

int RpcSession(lua_State* L) {
    RpcBox& rpc = CheckRpc(L, 1);
    const int32_t session = CheckInt32(L, 2, "the session");
    auto it = rpc.sessions.find(session);
    if (it == rpc.sessions.end() || !it->second) return 0;
    lua_pushlstring(L, it->second->Name.data(), it->second->Name.size());
    return 1;
}

void NewMetatable(lua_State* L, const char* name, const luaL_Reg* methods, lua_CFunction gc) {
    luaL_newmetatable(L, name);
    lua_newtable(L);
    luaL_register(L, nullptr, methods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

}  // namespace

extern "C" int luaopen_sproto_core(lua_State* L) {
    static const luaL_Reg schemaMethods[] = {{"encode", Encode},     {"decode", Decode},
                                             {"pencode", PEncode},   {"pdecode", PDecode},
                                             {"protocol", Protocol}, {nullptr, nullptr}};
    static const luaL_Reg rpcMethods[] = {{"request", RpcRequest},
                                          {"response", RpcResponse},
                                          {"dispatch", RpcDispatch},
                                          {"session", RpcSession},
                                          {nullptr, nullptr}};
    static const luaL_Reg functions[] = {
        {"load", Load}, {"pack", Pack}, {"unpack", Unpack}, {"rpc", NewRpc}, {nullptr, nullptr}};
    NewMetatable(L, kSchemaMeta, schemaMethods, SchemaGc);
    NewMetatable(L, kRpcMeta, rpcMethods, RpcGc);
    lua_newtable(L);
    luaL_register(L, nullptr, functions);
    return 1;
}
