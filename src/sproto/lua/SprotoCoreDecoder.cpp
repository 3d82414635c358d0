// sproto.core's decoder: wire bytes -> Lua tables, built straight from the wire by the schema.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "sproto/SpDecimal.h"
#include "sproto/lua/SprotoCoreInternal.h"

namespace SprotoCore {
namespace {

using SpDecimal::kPow10;

[[noreturn]] void Malformed(const SpType& type, std::string_view what) {
    // Throwing instead of returning an error code lets every check below stand as a plain guard:
    // nothing after it runs on bad input.
    throw Fault(fmt::format("SpCodec: {0} does not decode: {1}", type.Name, what));
}

int32_t LoadI32(const uint8_t* p) {
    // A part can start at any offset, and memcpy reads from an unaligned address where a cast
    // pointer could not. The bytes are taken in the host's order, the same way Out writes them.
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
// A 4-byte or an 8-byte integer (n is 4 or 8) as a Lua number.
double WholeAt(const uint8_t* p, size_t n) {
    // A double holds whole numbers exactly only up to 2^53, so a larger 8-byte integer may arrive
    // rounded.
    return n == 8 ? static_cast<double>(LoadI64(p)) : LoadI32(p);
}

// Wire -> Lua tables. Every read is checked against the end of its part.
class Decoder {
public:
    Decoder(lua_State* L, const SpTypeManager& m) : L(L), m(m) {}

    // Pushes the record read from data[0, size) and answers the bytes it took.
    size_t Record(const SpType* type, const uint8_t* data, size_t size, int depth) {
        // Has to run before anything is pushed: records recurse through Value and Array, and each
        // level needs its own stack slots.
        EnterRecord(L, *type, depth);
        if (size < 2) Malformed(*type, "the record ends before its field count");
        const size_t fn = LoadU16(data);
        // This one check covers all the entries, so both loops below read them without another.
        if (size - 2 < fn * 2) Malformed(*type, "the record ends inside its field entries");
        const uint8_t* entries = data + 2;
        lua_createtable(L, 0, type->Fields ? static_cast<int>(type->Fields->size()) : 0);
        const int table = lua_gettop(L);

        int tag = 0;
        // First pass, for inline values only. An entry of 0 announces a data part, an odd one
        // skips tags, and another even one carries the value itself. An entry of 5 at tag 0 moves
        // on by (5 + 1) / 2 = 3, to tag 3.
        for (size_t i = 0; i < fn; ++i) {
            const uint16_t v = LoadU16(entries + i * 2);
            if (v == 0) {
                ++tag;
            } else if (v & 1) {
                tag += (v + 1) / 2;
            } else {
                // A tag the schema lacks, or a field whose type is unresolved, is passed over
                // without an error, but the tag still advances.
                if (const SpField* f = type->GetFieldByTag(tag); f && f->Type) {
                    // The encoder stores value * 2 + 2, which keeps 0 free for data parts: 12
                    // gives 5, 2 gives 0, and the largest even entry, 65534, gives 32766.
                    const double n = v / 2 - 1;
                    // The key goes on the stack before its value, the order lua_rawset expects.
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

        // Data parts follow the last entry in entry order, so the second pass counts tags from 0
        // again to match each part to its field.
        size_t pos = 2 + fn * 2;
        tag = 0;
        for (size_t i = 0; i < fn; ++i) {
            const uint16_t v = LoadU16(entries + i * 2);
            if (v & 1) {
                tag += (v + 1) / 2;
                continue;
            }
            if (v == 0) {
                // pos never exceeds size, so this unsigned difference cannot wrap around.
                if (size - pos < 4) Malformed(*type, "the record ends before a data part's length");
                const int32_t length = LoadI32(data + pos);
                pos += 4;
                // The sign is tested first, because a negative length cast to size_t would become
                // a huge number.
                if (length < 0 || static_cast<size_t>(length) > size - pos)
                    Malformed(*type, "a data part is longer than the record");
                const SpField* f = type->GetFieldByTag(tag);
                if (f && f->Type) {
                    Key(*f);
                    // Value sees only this part's bytes, so a nested read cannot run into the next
                    // field.
                    Value(*type, *f, data + pos, static_cast<size_t>(length), depth);
                    lua_rawset(L, table);
                }
                // The part is stepped over by its stated length even when no field took it, which
                // keeps later parts aligned with their tags.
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
                // The encoder picks 4 or 8 bytes by the size of the value, so both widths are
                // valid for the same field.
                if (n != 4 && n != 8)
                    Malformed(type, fmt::format("the integer {0} has {1} bytes", f.Name, n));
                lua_pushnumber(L, WholeAt(p, n));
                return;
            case Kind::Decimal:
                if (n != 4 && n != 8)
                    Malformed(type, fmt::format("the decimal {0} has {1} bytes", f.Name, n));
                lua_pushnumber(L, WholeAt(p, n) / kPow10[f.DecimalPlaces]);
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
                // Bytes left in the part after the nested record are ignored.
                if (Record(f.Type, p, n, depth + 1) > n) Malformed(type, "a nested record overruns its part");
                return;
            // Booleans travel only as inline entries, so a data part for one is an error.
            case Kind::Boolean:
            case Kind::Unresolved:
                break;
        }
        Malformed(type, fmt::format("the boolean {0} has a data part", f.Name));
    }

    // The number of length-prefixed elements in p[0, n).
    size_t CountElements(const SpType& type, const SpField& f, const uint8_t* p, size_t n) {
        // Counting first gives the table its size and checks every length, which is why Array can
        // then read the lengths unchecked. Parts of 2 and 1 bytes fill 4 + 2 + 4 + 1 = 11 bytes
        // and count as 2.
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
            // An empty numeric array is either no bytes at all or a lone element-size byte, whose
            // value is not checked.
            if (n <= 1) {
                lua_createtable(L, 0, 0);
                return;
            }
            // One leading byte gives the width of all the elements: 9 bytes with a width of 4 hold
            // (9 - 1) / 4 = 2 numbers.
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
                    v = WholeAt(q, size);
                    if (kind == Kind::Decimal) v /= scale;
                }
                lua_pushnumber(L, v);
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
            return;
        }
        // Booleans take one byte each with no leading width, so n is also the count, and any
        // nonzero byte reads as true.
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
        // Map entries go into the table's hash part and list entries into its array part, so the
        // room is reserved on the matching side.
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
                    // The key's name on top is replaced by its value, leaving the record just
                    // below it.
                    lua_rawget(L, -2);
                    if (lua_isnil(L, -1) ||
                        (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1)))) {
                        // Drops both the key value and the record, since Lua raises an error when
                        // a table is assigned a nil or NaN key.
                        lua_pop(L, 2);
                    } else {
                        // Moves the key beneath the record for lua_rawset. When two records share
                        // a key, the later one replaces the earlier.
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

}  // namespace

size_t DecodeRecord(lua_State* L, const SpTypeManager& m, const SpType* type, const uint8_t* data,
                    size_t size) {
    // The answer may be less than size, as bytes after the record are not treated as an error
    // here.
    return Decoder(L, m).Record(type, data, size, 0);
}

}  // namespace SprotoCore
