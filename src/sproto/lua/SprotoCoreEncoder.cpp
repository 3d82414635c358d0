// sproto.core's encoder: a Lua table -> wire bytes, read straight from the table by the schema.

#include <bit>
#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

#include "sproto/SpDecimal.h"
#include "sproto/lua/SprotoCoreInternal.h"

namespace SprotoCore {
namespace {

const char* LuaKind(lua_State* L, int idx) {
    return lua_typename(L, lua_type(L, idx));
}

int Absolute(lua_State* L, int idx) {
    // A negative index counts from the top and would point elsewhere after the next push: with
    // five values on the stack, -1 becomes 5. Positive and pseudo-indices do not shift and stay as
    // they are.
    return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1;
}

// Lua table -> wire, walking the record type's fields in tag order.
class Encoder {
public:
    Encoder(lua_State* L, const SpTypeManager& m, Out& out) : L(L), m(m), out(out) {}

    void Record(const SpType* type, int idx, int depth) {
        // The field names pushed below would shift a relative index.
        idx = Absolute(L, idx);
        EnterRecord(L, *type, depth);
        const size_t start = out.Size();
        // Holds the place of the entry count, which is known only once all fields have been looked
        // at.
        out.U16(0);
        int fn = 0;
        const int base = lua_gettop(L);
        if (type->Fields) {
            const auto& fields = *type->Fields;
            // Starting at -1 makes the distance to tag 0 equal to 1, so a record that begins with
            // tag 0 needs no skip entry.
            int prevTag = -1;
            for (size_t tag = 0; tag < fields.size(); ++tag) {
                const SpField* f = fields[tag].get();
                if (!f) continue;
                const Kind kind = KindOf(m, *f);
                if (kind == Kind::Unresolved) continue;
                lua_pushlstring(L, f->Name.data(), f->Name.size());
                // A raw read runs no metamethods, so encoding a table never calls script code.
                lua_rawget(L, idx);
                // An absent field writes nothing; the next present field covers the gap with its
                // skip entry.
                if (lua_isnil(L, -1)) {
                    lua_pop(L, 1);
                    continue;
                }
                const uint16_t entry = Inline(*type, *f, kind);
                const int d = static_cast<int>(tag) - prevTag;
                // A skip entry is odd and stands for d - 1 missing tags. From tag 1 to tag 5, d is
                // 4 and the entry is 5; the decoder, waiting at tag 2, adds (5 + 1) / 2 = 3 and
                // lands on 5.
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
                    // Puts the field beneath its value, giving the (field, value) pairs the loop
                    // below steps through by two.
                    lua_insert(L, -2);
                }
            }
        }
        // The top is read once, before DataPart pushes values of its own.
        const int top = lua_gettop(L);
        for (int i = base + 1; i < top; i += 2) {
            const auto* f = static_cast<const SpField*>(lua_touserdata(L, i));
            DataPart(*type, *f, i + 1, depth);
        }
        lua_settop(L, base);
        // Skip entries count too, since the decoder reads this many 16-bit entries.
        out.Patch16(start, static_cast<uint16_t>(fn));
    }

private:
    [[noreturn]] void WrongKind(const SpType& type, const SpField& f, const char* expected, int idx) {
        throw Fault(fmt::format("SpCodec: field {0}.{1} expects {2}, got {3}", type.Name, f.Name, expected,
                                LuaKind(L, idx)));
    }

    int64_t Integer(const SpType& type, const SpField& f, int idx) {
        int64_t v = 0;
        // The type test refuses numeric strings, which Lua's own conversion would accept.
        // ToInteger refuses fractions, NaN and values outside 64 bits.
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

    // An integer or a decimal field's value, as it goes on the wire.
    int64_t Whole(const SpType& type, const SpField& f, Kind kind, int idx) {
        return kind == Kind::Integer ? Integer(type, f, idx) : Decimal(type, f, idx);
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
                // These read back through the inline formula as 1 and 0.
                return lua_toboolean(L, -1) ? 4 : 2;
            case Kind::Integer:
            case Kind::Decimal: {
                const int64_t v = Whole(type, f, kind, -1);
                // 0x7FFE is the limit because 0x7FFE * 2 + 2 = 65534 still fits 16 bits, while one
                // more would wrap to 0 and pass for a data part. Negative and larger values go to
                // a data part.
                return v >= 0 && v <= 0x7FFE ? static_cast<uint16_t>(v * 2 + 2) : 0;
            }
            case Kind::Double:
                // Called only for its type check; the value is read again when the data part is
                // written.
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
        // Keeps the length within the signed 32-bit prefix.
        if (n > 0x7FFFFFF0) throw Fault("SpCodec: a string is longer than 2 GiB");
        out.I32(static_cast<int32_t>(n));
        out.Put(s, n);
    }

    void Nested(const SpType* type, int idx, int depth) {
        // Kept as an offset, not a pointer, because the buffer may move when it grows.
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
        switch (const Kind kind = KindOf(m, f)) {
            case Kind::Integer:
            case Kind::Decimal: {
                const int64_t v = Whole(type, f, kind, idx);
                // Values within 32 bits, negative ones included, take 4 bytes: 40000 does, while
                // 3000000000 needs 8.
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
            // Inline always gives booleans a nonzero entry, and Record skips unresolved fields, so
            // neither gets here.
            case Kind::Boolean:
            case Kind::Unresolved:
                break;
        }
    }

    // Pushes element i of the sequence at idx; a hole is an error.
    void Element(const SpType& type, const SpField& f, int idx, size_t i) {
        // Leaves the element on the stack for the caller to pop. The check matters because Lua's
        // length of a table with holes can count past a nil.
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
                // All elements share one width, so a first pass looks for a value that needs 8
                // bytes: 1, 2 and 5000000000 take 1 + 3 * 8 = 25 bytes. It also rules out holes,
                // so the second pass fetches elements directly.
                bool wide = false;
                for (size_t i = 1; i <= n; ++i) {
                    Element(type, f, idx, i);
                    wide = wide || Wide(Whole(type, f, kind, -1));
                    lua_pop(L, 1);
                }
                // Written even for an empty array, whose part is then this single byte.
                out.U8(wide ? 8 : 4);
                for (size_t i = 1; i <= n; ++i) {
                    lua_rawgeti(L, idx, static_cast<int>(i));
                    // Checks the value again, which the first pass stops doing once it has found a
                    // wide one.
                    const int64_t v = Whole(type, f, kind, -1);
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
                    // The keys are not sent; the decoder takes them from each record's key field.
                    // lua_next needs the current key back on top, so only the value is popped
                    // after Nested, which leaves the stack as it found it.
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
                    // The relative index works because Record makes it absolute before pushing
                    // anything.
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

}  // namespace

void EncodeInto(lua_State* L, const SpTypeManager& m, const SpType* type, int idx, Out& out) {
    // Bytes are appended without a reset, and a Fault midway leaves those already written in out.
    Encoder(L, m, out).Record(type, idx, 0);
}

}  // namespace SprotoCore
