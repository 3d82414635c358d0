/*
 * Gives Lua a module that turns tables into protobuf wire bytes and back, with message types
 * loaded at run time from serialized descriptor sets. PbModule::Open keeps one PbEngine per Lua
 * state in the registry, and the module's functions fetch it through TheEngine. A type's file must
 * be loaded before the type can be used. Encoding goes through Writer, straight from table to
 * bytes; decoding parses into a dynamic message, which Reader pushes as a table. Failures in
 * between are thrown as Fault inside Protect, which turns them into Lua errors.
 */
#include "luahost/PbModule.h"

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/lua/Protect.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::DynamicMessageFactory;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::FileDescriptorProto;
using google::protobuf::FileDescriptorSet;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Both name registry entries, the first the engine userdata and the second its metatable, so they
// must differ from each other and from other keys in the registry.
constexpr const char* kEngineKey = "hollin.pb.engine";
constexpr const char* kEngineMeta = "hollin.pb.engine.meta";
// Tables nested deeper than libprotobuf reads: a table that holds itself ends here.
constexpr int kMaxDepth = 100;

// Reports input that cannot be loaded, encoded or decoded. Code that throws it has to run inside
// Protect, since a C++ exception must not travel through Lua's own frames.
class Fault : public Engine::Error {
public:
    explicit Fault(const std::string& message) : Engine::Error("luahost", message) {}
};

// The descriptors the scripts loaded and the prototypes made from them; one per Lua state, kept in
// its registry. The factory is declared after the pool so it goes first.
struct PbEngine {
    // The pool has no other pool beneath it, so imports resolve only against files loaded here;
    // even google/protobuf/timestamp.proto has to come in a loaded set. Descriptors live as long
    // as the pool, which keeps the pointers in the field lists valid.
    DescriptorPool pool;
    DynamicMessageFactory factory{&pool};
    // Each message type's fields in number order, the order of the wire.
    std::unordered_map<const Descriptor*, std::vector<const FieldDescriptor*>> fields;

    // Sorts a type's fields on first use and keeps the list. Writer::Message loops over the
    // returned reference while nested messages add types of their own; this works because an
    // unordered_map never moves its elements when it grows.
    const std::vector<const FieldDescriptor*>& Fields(const Descriptor* d) {
        auto [it, added] = fields.try_emplace(d);
        if (added) {
            for (int i = 0; i < d->field_count(); ++i)
                it->second.push_back(d->field(i));
            // Descriptors list fields as declared: a message that declares b = 5 before a = 2 is
            // written a first, then b.
            std::sort(
                it->second.begin(), it->second.end(),
                [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->number() < b->number(); });
        }
        return it->second;
    }
};

// Joins all the errors of one file into a single text, so that Load can put them into the Lua
// error.
class Collector : public DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& filename, const std::string& element, const Message*, ErrorLocation,
                  const std::string& message) override {
        if (!text.empty()) text += "; ";
        text += fmt::format("{0}: {1}: {2}", filename, element, message);
    }
    std::string text;
};

PbEngine& TheEngine(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kEngineKey);
    auto* engine = static_cast<PbEngine*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    // luaL_error does not return, and it may jump past C++ destructors. The module's functions
    // therefore fetch the engine and check their arguments before they create any C++ object that
    // needs cleaning up.
    if (!engine) luaL_error(L, "pb: the module is not open");
    return *engine;
}

// Runs only the destructor, since the memory belongs to Lua. The registry holds the userdata, so
// this happens when the state closes.
int EngineGc(lua_State* L) {
    static_cast<PbEngine*>(lua_touserdata(L, 1))->~PbEngine();
    return 0;
}

using Engine::Lua::Protect;

// The view points into the Lua string and holds only while that argument stays on the stack. The
// explicit length keeps binary data with zero bytes whole.
std::string_view CheckView(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, idx, &n);
    return {s, n};
}

// The name is the full one with its package and no leading dot, such as "game.Login".
const Descriptor* MessageType(PbEngine& engine, std::string_view name) {
    const Descriptor* d = engine.pool.FindMessageTypeByName(std::string(name));
    if (!d) throw Fault(fmt::format("pb: no message type named {0}", name));
    return d;
}

// Lua table -> wire bytes, walking the message type's fields in number order: the bytes protobuf's
// generated classes write for the same message, without building a message first.
class Writer {
public:
    Writer(lua_State* L, PbEngine& engine, std::string& out) : L(L), engine(engine), out(out) {}

    // Appends the fields of the table at idx, without a tag or length of its own. The index must
    // be absolute, because values are pushed on top while it is in use. Only the names the type
    // declares are looked up, so other keys in the table go unnoticed.
    void Message(const Descriptor* d, int idx, int depth) {
        if (depth > kMaxDepth)
            throw Fault(
                fmt::format("pb: {0} is nested more than {1} levels deep", d->full_name(), kMaxDepth));
        // Each nesting level keeps a few values on the stack while the next one runs, so room is
        // claimed anew per level instead of once at the start.
        if (!lua_checkstack(L, 8)) throw Fault("pb: out of Lua stack");
        uint64_t oneofs = 0;  // the oneofs (by index, the first 64) that have a member already
        for (const FieldDescriptor* f : engine.Fields(d)) {
            lua_pushlstring(L, f->name().data(), f->name().size());
            // A raw lookup ignores metatables: a default supplied through __index counts as
            // absent.
            lua_rawget(L, idx);
            const int v = lua_gettop(L);
            if (!lua_isnil(L, v)) {
                // A reader keeps the last member of a oneof it reads: two would lose one silently.
                if (const auto* oneof = f->real_containing_oneof(); oneof && oneof->index() < 64) {
                    // The oneof with index 3 uses bit 8; a second member finds the bit set and
                    // fails. Synthetic oneofs, which stand behind proto3 optional fields, are not
                    // returned by real_containing_oneof and so take no part.
                    const uint64_t bit = uint64_t{1} << oneof->index();
                    if (oneofs & bit)
                        throw Fault(
                            fmt::format("pb: oneof {0} has more than one member set", oneof->full_name()));
                    oneofs |= bit;
                }
                // Maps are tested first because a map field also counts as repeated. A plain field
                // with presence is written even at its default value, since the reader can tell
                // "set to 0" from "not set".
                if (f->is_map()) {
                    Map(f, v, depth);
                } else if (f->is_repeated()) {
                    Repeated(f, v, depth);
                } else if (f->has_presence() || !IsDefault(f, v)) {
                    Field(f, v, depth);
                }
            }
            // Drops the value and anything left above it, so the next field starts from the same
            // stack height.
            lua_settop(L, v - 1);
        }
    }

private:
    using WFL = google::protobuf::internal::WireFormatLite;

    // Writes seven bits per byte, lowest first, with the top bit set on all bytes but the last:
    // 150 becomes 0x96 0x01. A 64-bit value needs at most ten bytes, the size of the buffer.
    void Varint(uint64_t v) {
        char bytes[10];
        int n = 0;
        while (v >= 0x80) {
            bytes[n++] = static_cast<char>(v | 0x80);
            v >>= 7;
        }
        bytes[n++] = static_cast<char>(v);
        out.append(bytes, static_cast<size_t>(n));
    }
    void Tag(const FieldDescriptor* f, WFL::WireType type) {
        // The low three bits hold the wire type and the rest the field number: field 3 with type 2
        // gives 3 * 8 + 2 = 26, the byte 0x1A.
        Varint((static_cast<uint64_t>(f->number()) << 3) | static_cast<uint64_t>(type));
    }
    void Tag(const FieldDescriptor* f) {
        // Takes the wire type of a single element, so packed fields and map entries name theirs
        // explicitly. For a group this is the start tag.
        Tag(f, WFL::WireTypeForFieldType(static_cast<WFL::FieldType>(f->type())));
    }
    // Both copy the value's memory as it lies, so the little-endian order of the wire relies on a
    // little-endian machine.
    void Fixed32(uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    void Fixed64(uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }

    // A length-delimited part: one byte is kept for its length, which grows in place if it must.
    size_t Open() {
        out.push_back('\0');
        // An offset instead of a pointer, because the string may reallocate while the content is
        // appended. The matching Close gets it back.
        return out.size();
    }
    // Fills in the length once the content is known. Up to 127 bytes it fits the reserved byte; a
    // length of 300 becomes 0xAC 0x02.
    void Close(size_t start) {
        const size_t n = out.size() - start;
        if (n < 0x80) {
            out[start - 1] = static_cast<char>(n);
            return;
        }
        std::string length;
        for (size_t v = n;; v >>= 7) {
            length.push_back(static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
            if (v < 0x80) break;
        }
        // Replacing one byte with several shifts this part's content back. The offsets of
        // enclosing parts lie before it, so they stay right, and their own lengths are measured
        // later with the longer prefix included.
        out.replace(start - 1, 1, length);
    }

    [[noreturn]] void WrongKind(const FieldDescriptor* f, const char* expected, int idx) {
        throw Fault(fmt::format("pb: field {0} expects {1}, got {2}", f->full_name(), expected,
                                lua_typename(L, lua_type(L, idx))));
    }

    double Number(const FieldDescriptor* f, int idx) {
        // Tests the real type, since lua_isnumber would also accept a string such as "12".
        if (lua_type(L, idx) != LUA_TNUMBER) WrongKind(f, "a number", idx);
        return lua_tonumber(L, idx);
    }

    // An integral number in [lo, hiExclusive); the bounds are doubles so 2^64 can be the limit.
    double Integral(const FieldDescriptor* f, int idx, double lo, double hiExclusive) {
        const double n = Number(f, idx);
        // Written as a negated range test so that NaN, which fails every comparison, is refused as
        // well. The casts in the callers rely on this check, because converting an out-of-range
        // double to an integer is undefined.
        if (!(n >= lo && n < hiExclusive) || std::floor(n) != n)
            throw Fault(fmt::format("pb: field {0} cannot hold {1}", f->full_name(), n));
        return n;
    }
    int32_t Int32(const FieldDescriptor* f, int idx) {
        return static_cast<int32_t>(Integral(f, idx, -2147483648.0, 2147483648.0));
    }
    uint32_t UInt32(const FieldDescriptor* f, int idx) {
        return static_cast<uint32_t>(Integral(f, idx, 0, 4294967296.0));
    }
    int64_t Int64(const FieldDescriptor* f, int idx) {
        // Lua numbers are doubles, so whole numbers are exact only up to 2^53; a larger id may
        // have been rounded before it arrives here.
        return static_cast<int64_t>(Integral(f, idx, -9223372036854775808.0, 9223372036854775808.0));
    }
    uint64_t UInt64(const FieldDescriptor* f, int idx) {
        return static_cast<uint64_t>(Integral(f, idx, 0, 18446744073709551616.0));
    }

    bool Boolean(const FieldDescriptor* f, int idx) {
        if (!lua_isboolean(L, idx)) WrongKind(f, "a boolean", idx);
        return lua_toboolean(L, idx) != 0;
    }

    std::string_view String(const FieldDescriptor* f, int idx) {
        // The type is checked first because lua_tolstring would turn a number into a string in
        // place. The returned view points into Lua's memory and holds while the value stays on the
        // stack.
        if (lua_type(L, idx) != LUA_TSTRING) WrongKind(f, "a string", idx);
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return {s, n};
    }

    int Enum(const FieldDescriptor* f, int idx) {
        const auto* e = f->enum_type();
        // A string is always taken as a value name, so "1" is looked up as a name and not read as
        // the number 1.
        if (lua_type(L, idx) == LUA_TSTRING) {
            const EnumValueDescriptor* value = e->FindValueByName(lua_tostring(L, idx));
            if (!value)
                throw Fault(
                    fmt::format("pb: enum {0} has no value {1}", e->full_name(), lua_tostring(L, idx)));
            return value->number();
        }
        if (lua_type(L, idx) != LUA_TNUMBER) WrongKind(f, "an enum name or number", idx);
        // Int32 also refuses fractions and numbers beyond 32 bits. In a proto3 file a number
        // without a name passes, since those enums are open.
        const int n = Int32(f, idx);
        // proto2 enums are closed: a number outside them has no place in the message.
        if (e->file()->syntax() == FileDescriptor::SYNTAX_PROTO2 && !e->FindValueByNumber(n))
            throw Fault(fmt::format("pb: enum {0} has no value {1}", e->full_name(), n));
        return n;
    }

    // A field without presence is left out at its default, as the generated classes do (a double
    // is default only as +0.0).
    bool IsDefault(const FieldDescriptor* f, int idx) {
        // The conversions check the kind as they go, so a value of the wrong type fails here and
        // is not quietly left out.
        switch (f->cpp_type()) {
            case FieldDescriptor::CPPTYPE_BOOL:
                return !Boolean(f, idx);
            case FieldDescriptor::CPPTYPE_STRING:
                return String(f, idx).empty();
            case FieldDescriptor::CPPTYPE_ENUM:
                return Enum(f, idx) == 0;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                // Compares bits, since -0.0 == 0 is true: -0.0 has its sign bit set and is
                // therefore written.
                return std::bit_cast<uint64_t>(Number(f, idx)) == 0;
            case FieldDescriptor::CPPTYPE_FLOAT:
                // Compared after narrowing, because that is what would be sent: 1e-50 becomes 0.0f
                // and is left out.
                return std::bit_cast<uint32_t>(static_cast<float>(Number(f, idx))) == 0;
            case FieldDescriptor::CPPTYPE_MESSAGE:
                // A singular message field has presence, so an empty table is still written, as a
                // message of length 0.
                return false;
            default:
                // Zero fits every integer type, so the range check can wait for Value, which
                // converts the nonzero numbers.
                return Number(f, idx) == 0;
        }
    }

    // The value's payload, without its tag.
    void Value(const FieldDescriptor* f, int idx, int depth) {
        switch (f->type()) {
            case FieldDescriptor::TYPE_INT32: {
                const int32_t v = Int32(f, idx);
                // Negative numbers are widened with their sign first, so -1 takes ten bytes and
                // reads as -1 through an int64 field too. Enum values below go the same way.
                Varint(static_cast<uint64_t>(static_cast<int64_t>(v)));
                return;
            }
            case FieldDescriptor::TYPE_INT64: {
                const int64_t v = Int64(f, idx);
                Varint(static_cast<uint64_t>(v));
                return;
            }
            case FieldDescriptor::TYPE_UINT32: {
                const uint32_t v = UInt32(f, idx);
                Varint(v);
                return;
            }
            case FieldDescriptor::TYPE_UINT64: {
                const uint64_t v = UInt64(f, idx);
                Varint(v);
                return;
            }
            case FieldDescriptor::TYPE_SINT32: {
                const int32_t v = Int32(f, idx);
                // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative numbers stay short
                // where a plain int32 would take ten bytes.
                Varint(WFL::ZigZagEncode32(v));
                return;
            }
            case FieldDescriptor::TYPE_SINT64: {
                const int64_t v = Int64(f, idx);
                Varint(WFL::ZigZagEncode64(v));
                return;
            }
            case FieldDescriptor::TYPE_FIXED32: {
                const uint32_t v = UInt32(f, idx);
                Fixed32(v);
                return;
            }
            case FieldDescriptor::TYPE_SFIXED32: {
                const int32_t v = Int32(f, idx);
                Fixed32(static_cast<uint32_t>(v));
                return;
            }
            case FieldDescriptor::TYPE_FIXED64: {
                const uint64_t v = UInt64(f, idx);
                Fixed64(v);
                return;
            }
            case FieldDescriptor::TYPE_SFIXED64: {
                const int64_t v = Int64(f, idx);
                Fixed64(static_cast<uint64_t>(v));
                return;
            }
            case FieldDescriptor::TYPE_FLOAT:
                Fixed32(std::bit_cast<uint32_t>(static_cast<float>(Number(f, idx))));
                return;
            case FieldDescriptor::TYPE_DOUBLE:
                Fixed64(std::bit_cast<uint64_t>(Number(f, idx)));
                return;
            case FieldDescriptor::TYPE_BOOL:
                Varint(Boolean(f, idx) ? 1 : 0);
                return;
            case FieldDescriptor::TYPE_ENUM:
                Varint(static_cast<uint64_t>(static_cast<int64_t>(Enum(f, idx))));
                return;
            case FieldDescriptor::TYPE_STRING:
            case FieldDescriptor::TYPE_BYTES: {
                const std::string_view s = String(f, idx);
                // proto3 readers refuse such a string: the message would never read back.
                if (f->type() == FieldDescriptor::TYPE_STRING &&
                    f->file()->syntax() == FileDescriptor::SYNTAX_PROTO3 &&
                    !google::protobuf::internal::IsStructurallyValidUTF8(s.data(),
                                                                         static_cast<int>(s.size())))
                    throw Fault(
                        fmt::format("pb: string field {0} holds bytes that are not UTF-8", f->full_name()));
                // The length counts bytes, not characters, and needs no Open and Close because it
                // is known in advance.
                Varint(s.size());
                out.append(s);
                return;
            }
            case FieldDescriptor::TYPE_MESSAGE: {
                if (!lua_istable(L, idx)) WrongKind(f, "a table", idx);
                // The nested size is unknown until its fields are written, hence the reserved
                // byte. The depth grows here and for groups only; lists and maps pass it on
                // unchanged.
                const size_t start = Open();
                Message(f->message_type(), idx, depth + 1);
                Close(start);
                return;
            }
            case FieldDescriptor::TYPE_GROUP:
                if (!lua_istable(L, idx)) WrongKind(f, "a table", idx);
                // A group carries no length. The caller has written its start tag, and the end tag
                // with the same field number closes it.
                Message(f->message_type(), idx, depth + 1);
                Tag(f, WFL::WIRETYPE_END_GROUP);
                return;
        }
    }

    void Field(const FieldDescriptor* f, int idx, int depth) {
        Tag(f);
        Value(f, idx, depth);
    }

    void Repeated(const FieldDescriptor* f, int idx, int depth) {
        if (!lua_istable(L, idx)) WrongKind(f, "a table", idx);
        // For a list with gaps Lua may report any border as its length: {1, nil, 3} can give 3,
        // and then the missing element 2 is an error below, or 1, and then the rest is not seen.
        const size_t n = lua_objlen(L, idx);
        // Must come before the packed tag: an empty list writes nothing at all, not even a zero
        // length.
        if (n == 0) return;
        size_t start = 0;
        if (f->is_packed()) {
            // Packed elements share one tag and one length: field 4 holding {1, 2, 300} as int32
            // is 0x22 0x04 0x01 0x02 0xAC 0x02.
            Tag(f, WFL::WIRETYPE_LENGTH_DELIMITED);
            start = Open();
        }
        for (size_t k = 1; k <= n; ++k) {
            lua_rawgeti(L, idx, static_cast<int>(k));
            if (lua_isnil(L, -1))
                throw Fault(fmt::format("pb: repeated field {0} has no element {1}", f->full_name(), k));
            // Without packing each element carries its own tag. Elements at their default are
            // written too, or later ones would change position.
            if (!f->is_packed()) Tag(f);
            Value(f, lua_gettop(L), depth);
            lua_pop(L, 1);
        }
        if (f->is_packed()) Close(start);
    }

    // A map field is a repeated entry message of key (1) and value (2), both always written.
    void Map(const FieldDescriptor* f, int idx, int depth) {
        if (!lua_istable(L, idx)) WrongKind(f, "a table", idx);
        const Descriptor* entry = f->message_type();
        const FieldDescriptor* key = entry->map_key();
        const FieldDescriptor* value = entry->map_value();
        // The nil key starts the traversal. Its order is up to Lua, so equal maps may encode to
        // different bytes that decode alike.
        lua_pushnil(L);
        while (lua_next(L, idx) != 0) {
            const int v = lua_gettop(L);
            // Each pair becomes an entry of its own: {[7] = 1} with int32 key and value gives the
            // tag, the length 4 and then 0x08 0x07 0x10 0x01.
            Tag(f, WFL::WIRETYPE_LENGTH_DELIMITED);
            const size_t start = Open();
            // The kinds are checked before any conversion, so the key lua_next needs is never changed.
            Field(key, v - 1, depth);
            Field(value, v, depth);
            Close(start);
            // Removes the value but leaves the key, from which lua_next finds the following pair.
            lua_settop(L, v - 1);
        }
    }

    lua_State* L;
    PbEngine& engine;
    std::string& out;
};

// Message -> Lua table.
class Reader {
public:
    explicit Reader(lua_State* L) : L(L) {}

    // Pushes exactly one new table for the message. Nested messages come back here through Scalar
    // and Repeated with a greater depth.
    void Push(const Message& msg, int depth) {
        const Descriptor* d = msg.GetDescriptor();
        if (depth > kMaxDepth)
            throw Fault(
                fmt::format("pb: {0} is nested more than {1} levels deep", d->full_name(), kMaxDepth));
        if (!lua_checkstack(L, 8)) throw Fault("pb: out of Lua stack");
        const Reflection* r = msg.GetReflection();
        lua_createtable(L, 0, d->field_count());
        // An absolute index, since the name and value are pushed above the table before they are
        // stored.
        const int table = lua_gettop(L);
        for (int i = 0; i < d->field_count(); ++i) {
            const FieldDescriptor* f = d->field(i);
            // Unset fields with presence stay nil in the table. Fields without presence appear
            // with their default, and empty lists and maps as empty tables, so scripts can loop
            // over those without a nil check.
            if (f->has_presence() && !r->HasField(msg, f)) continue;
            lua_pushlstring(L, f->name().data(), f->name().size());
            if (f->is_map()) {
                const int n = r->FieldSize(msg, f);
                lua_createtable(L, 0, n);
                const FieldDescriptor* key = f->message_type()->map_key();
                const FieldDescriptor* value = f->message_type()->map_value();
                for (int k = 0; k < n; ++k) {
                    const Message& e = r->GetRepeatedMessage(msg, f, k);
                    // An entry is itself a message with a key and a value. Presence is not asked
                    // for: a part missing from the wire reads as its default, so the key is never
                    // nil.
                    Scalar(e, e.GetReflection(), key, depth);
                    Scalar(e, e.GetReflection(), value, depth);
                    lua_rawset(L, -3);
                }
            } else if (f->is_repeated()) {
                const int n = r->FieldSize(msg, f);
                lua_createtable(L, n, 0);
                for (int k = 0; k < n; ++k) {
                    Repeated(msg, r, f, k, depth);
                    // Protobuf counts elements from 0 and Lua from 1.
                    lua_rawseti(L, -2, k + 1);
                }
            } else {
                Scalar(msg, r, f, depth);
            }
            lua_rawset(L, table);
        }
    }

private:
    void PushString(const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

    // Pushes one value of a singular field and leaves it on top for the caller to store.
    // Message::Reflection has separate getters for list elements, which is why Repeated mirrors
    // this switch.
    void Scalar(const Message& msg, const Reflection* r, const FieldDescriptor* f, int depth) {
        switch (f->cpp_type()) {
            case FieldDescriptor::CPPTYPE_INT32:
                lua_pushnumber(L, r->GetInt32(msg, f));
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                lua_pushnumber(L, r->GetUInt32(msg, f));
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                // Rounds beyond 2^53: 9007199254740993 arrives in Lua as 9007199254740992. The
                // unsigned case rounds likewise.
                lua_pushnumber(L, static_cast<double>(r->GetInt64(msg, f)));
                break;
            case FieldDescriptor::CPPTYPE_UINT64:
                lua_pushnumber(L, static_cast<double>(r->GetUInt64(msg, f)));
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                lua_pushnumber(L, r->GetDouble(msg, f));
                break;
            case FieldDescriptor::CPPTYPE_FLOAT:
                lua_pushnumber(L, r->GetFloat(msg, f));
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                lua_pushboolean(L, r->GetBool(msg, f));
                break;
            case FieldDescriptor::CPPTYPE_ENUM:
                // Enums come back as numbers even when the script encoded them by name; this also
                // covers numbers that have no name.
                lua_pushnumber(L, r->GetEnumValue(msg, f));
                break;
            case FieldDescriptor::CPPTYPE_STRING: {
                // The getter may return a reference to this string instead of one inside the
                // message, so it has to live until the push has copied the bytes.
                std::string scratch;
                PushString(r->GetStringReference(msg, f, &scratch));
                break;
            }
            case FieldDescriptor::CPPTYPE_MESSAGE:
                Push(r->GetMessage(msg, f), depth + 1);
                break;
        }
    }

    void Repeated(const Message& msg, const Reflection* r, const FieldDescriptor* f, int k, int depth) {
        switch (f->cpp_type()) {
            case FieldDescriptor::CPPTYPE_INT32:
                lua_pushnumber(L, r->GetRepeatedInt32(msg, f, k));
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                lua_pushnumber(L, r->GetRepeatedUInt32(msg, f, k));
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                lua_pushnumber(L, static_cast<double>(r->GetRepeatedInt64(msg, f, k)));
                break;
            case FieldDescriptor::CPPTYPE_UINT64:
                lua_pushnumber(L, static_cast<double>(r->GetRepeatedUInt64(msg, f, k)));
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                lua_pushnumber(L, r->GetRepeatedDouble(msg, f, k));
                break;
            case FieldDescriptor::CPPTYPE_FLOAT:
                lua_pushnumber(L, r->GetRepeatedFloat(msg, f, k));
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                lua_pushboolean(L, r->GetRepeatedBool(msg, f, k));
                break;
            case FieldDescriptor::CPPTYPE_ENUM:
                lua_pushnumber(L, r->GetRepeatedEnumValue(msg, f, k));
                break;
            case FieldDescriptor::CPPTYPE_STRING: {
                std::string scratch;
                PushString(r->GetRepeatedStringReference(msg, f, k, &scratch));
                break;
            }
            case FieldDescriptor::CPPTYPE_MESSAGE:
                Push(r->GetRepeatedMessage(msg, f, k), depth + 1);
                break;
        }
    }

    lua_State* L;
};

// Adds every file of a serialized descriptor set to this state's pool. Files from earlier calls
// stay there and can satisfy imports of later sets.
int Load(lua_State* L) {
    PbEngine& engine = TheEngine(L);
    const std::string_view bytes = CheckView(L, 1);
    return Protect(L, [&] {
        FileDescriptorSet set;
        // The parser takes its size as an int, so larger input is refused before the cast.
        if (bytes.size() > INT32_MAX || !set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
            throw Fault("pb: the bytes are not a serialized FileDescriptorSet");
        // Files whose imports come later in the set wait for them: each pass builds what it can.
        std::vector<const FileDescriptorProto*> waiting;
        // The list points into the set, which lives until the end of this function.
        for (const FileDescriptorProto& file : set.file())
            waiting.push_back(&file);
        while (!waiting.empty()) {
            std::vector<const FileDescriptorProto*> later;
            // If a.proto imports b.proto and stands first, the first pass puts a aside and builds
            // b, and the second builds a. A file built in a pass already counts for those after
            // it.
            for (const FileDescriptorProto* file : waiting) {
                bool ready = true;
                for (const std::string& dependency : file->dependency())
                    ready = ready && engine.pool.FindFileByName(dependency) != nullptr;
                if (ready) {
                    Collector errors;
                    if (!engine.pool.BuildFileCollectingErrors(*file, &errors))
                        throw Fault(fmt::format("pb: {0} does not build: {1}", file->name(), errors.text));
                } else {
                    later.push_back(file);
                }
            }
            // A pass that built nothing would repeat forever. The first waiting file then still
            // lacks an import, which the error names; files that import each other end here too.
            if (later.size() == waiting.size()) {
                for (const std::string& dependency : later.front()->dependency()) {
                    if (!engine.pool.FindFileByName(dependency))
                        throw Fault(fmt::format("pb: {0} imports {1}, which the set does not hold",
                                                later.front()->name(), dependency));
                }
            }
            waiting = std::move(later);
        }
        lua_pushboolean(L, 1);
        return 1;
    });
}

int Encode(lua_State* L) {
    PbEngine& engine = TheEngine(L);
    const std::string_view name = CheckView(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    return Protect(L, [&] {
        // Kept between calls so that its memory is reused. It is one buffer for the whole process,
        // so encodes have to run one at a time; Lua receives its own copy of the bytes.
        static std::string bytes;
        // Cleared at the start and not at the end, because an encode that throws leaves its
        // partial output behind.
        bytes.clear();
        Writer(L, engine, bytes).Message(MessageType(engine, name), 2, 0);
        lua_pushlstring(L, bytes.data(), bytes.size());
        return 1;
    });
}

int Decode(lua_State* L) {
    PbEngine& engine = TheEngine(L);
    const std::string_view name = CheckView(L, 1);
    const std::string_view bytes = CheckView(L, 2);
    return Protect(L, [&] {
        const Descriptor* d = MessageType(engine, name);
        // The factory keeps the prototype, while the message made from it belongs to this call and
        // is freed on an error too.
        std::unique_ptr<Message> msg(engine.factory.GetPrototype(d)->New());
        // Parsing also fails when a required proto2 field is missing, not only on malformed bytes.
        if (bytes.size() > INT32_MAX || !msg->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
            throw Fault(fmt::format("pb: the bytes do not read as {0}", name));
        Reader(L).Push(*msg, 0);
        return 1;
    });
}

// Lets a script test for a type without an error. It asks the pool directly instead of through
// MessageType, which throws, and so runs without Protect.
int Has(lua_State* L) {
    PbEngine& engine = TheEngine(L);
    const std::string_view name = CheckView(L, 1);
    lua_pushboolean(L, engine.pool.FindMessageTypeByName(std::string(name)) != nullptr);
    return 1;
}

}  // namespace

namespace {

// libprotobuf's own log lines repeat what the Lua error already says (a string that is not UTF-8, a
// message that does not parse); only a fatal one reaches the engine's log.
void ProtobufLog(google::protobuf::LogLevel level, const char* file, int line, const std::string& message) {
    if (level >= google::protobuf::LOGLEVEL_FATAL)
        Engine::Debug::LogError(fmt::format("libprotobuf {0}:{1}: {2}", file, line, message));
}

}  // namespace

int PbModule::Open(lua_State* L) {
    // The log handler belongs to the whole process, so the static sets it once, however many
    // states open the module.
    static const bool logging = (google::protobuf::SetLogHandler(ProtobufLog), true);
    (void)logging;
    // Opening is repeatable: a second call finds the engine and keeps the types already loaded.
    lua_getfield(L, LUA_REGISTRYINDEX, kEngineKey);
    const bool open = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!open) {
        void* memory = lua_newuserdata(L, sizeof(PbEngine));
        // The engine is built in Lua's memory before the metatable is attached, so __gc can never
        // run on an object that was not constructed.
        new (memory) PbEngine();
        luaL_newmetatable(L, kEngineMeta);
        lua_pushcfunction(L, EngineGc);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        // Takes the userdata off the stack and anchors it in the registry, without which the
        // collector could destroy the engine while the functions still need it.
        lua_setfield(L, LUA_REGISTRYINDEX, kEngineKey);
    }
    static const luaL_Reg functions[] = {
        {"load", Load}, {"encode", Encode}, {"decode", Decode}, {"has", Has}, {nullptr, nullptr}};
    lua_newtable(L);
    // With a null name the functions go into the table on top of the stack and no global is
    // created.
    luaL_register(L, nullptr, functions);
    return 1;
}

extern "C" int luaopen_pb(lua_State* L) {
    return PbModule::Open(L);
}

// The same module under a second name: each open returns its own function table, but both work on
// one engine, so types loaded through one are known to the other.
extern "C" int luaopen_protobuf_c(lua_State* L) {
    return PbModule::Open(L);
}
