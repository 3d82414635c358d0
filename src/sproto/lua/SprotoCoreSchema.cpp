// sproto.core's schema objects: core.load and the schema's methods.

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <fmt/format.h>

#include "sproto/SpProtocol.h"
#include "sproto/SpSchemaDialect.h"
#include "sproto/lua/SprotoCoreInternal.h"

namespace SprotoCore {
namespace {

// Throws Fault for an unknown or built-in type, so callers run it inside Protect. The plain
// pointer it returns relies on the schema staying alive for the call.
const SpType* RecordType(SpTypeManager& m, std::string_view name) {
    std::shared_ptr<SpType> type = m.GetType(name);
    if (!type) throw Fault(fmt::format("SpCodec: no type named {0}", name));
    if (m.IsBuildinType(type.get())) throw Fault(fmt::format("SpCodec: {0} is not a record type", name));
    return type.get();
}

// Returns the count of values pushed, which the Lua function passes on as its own result: 0 for no
// protocol, otherwise 4, with nil holding the place of a missing type.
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

}  // namespace

// The manager is null in a box whose Import did not finish. The returned reference is good only
// while the userdata lives, which its place among the arguments ensures during a call.
SpTypeManager& CheckSchema(lua_State* L, int idx) {
    auto* box = static_cast<SchemaBox*>(luaL_checkudata(L, idx, kSchemaMeta));
    if (!box->manager) luaL_error(L, "sproto.core: the schema is gone");
    return *box->manager;
}

// CheckSchema has vetted the userdata, so the cast needs no second check. The shared copy lets an
// rpc object outlive the Lua schema object.
std::shared_ptr<SpTypeManager> SchemaOf(lua_State* L, int idx) {
    CheckSchema(L, idx);
    return static_cast<SchemaBox*>(lua_touserdata(L, idx))->manager;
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
    // An empty box with its metatable is in place before parsing starts, so if Import throws, the
    // collector still finds a constructed SchemaBox to destroy.
    auto* box = new (memory) SchemaBox{};
    luaL_getmetatable(L, kSchemaMeta);
    lua_setmetatable(L, -2);
    return Protect(L, [&] {
        box->manager = SpTypeManager::Import(text, dialect);
        return 1;
    });
}

int SchemaGc(lua_State* L) {
    // Does not go through CheckSchema, which would raise an error for an empty box that still has
    // to be destroyed.
    static_cast<SchemaBox*>(luaL_checkudata(L, 1, kSchemaMeta))->~SchemaBox();
    return 0;
}

// schema:encode(type, t) and schema:pencode(type, t): the record's bytes, zero-packed for the second.
int EncodeRecord(lua_State* L, bool packed) {
    SpTypeManager& m = CheckSchema(L, 1);
    const std::string_view name = CheckView(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    return Protect(L, [&] {
        Out& out = EncodeBuffer();
        // The buffer is reused between calls, so bytes of the previous record must go first.
        out.Reset();
        EncodeInto(L, m, RecordType(m, name), 3, out);
        if (!packed) {
            PushOut(L, out);
            return 1;
        }
        PushPacked(L, out);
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
    // Written as a negation so that NaN is refused too. One past the end is allowed: for 10 bytes,
    // 11 passes and gives DecodeRecord an empty range.
    if (!(start >= 1 && start <= static_cast<lua_Number>(bytes.size()) + 1))
        return luaL_error(L, "sproto.core: position %f is outside the bytes", start);
    const size_t from = static_cast<size_t>(start) - 1;
    return Protect(L, [&] {
        const SpType* type = RecordType(m, name);
        const size_t used = DecodeRecord(L, m, type, reinterpret_cast<const uint8_t*>(bytes.data()) + from,
                                         bytes.size() - from);
        // Lua positions count from 1: starting at 5, from is 4, and a record of 10 bytes gives 15
        // as the next position.
        lua_pushnumber(L, static_cast<lua_Number>(from + used + 1));
        return 2;
    });
}

// Drops the length DecodeRecord returns, since a position in the unpacked bytes means nothing in
// the packed string. Zeros that packing added after the record are therefore passed over.
int PDecode(lua_State* L) {
    SpTypeManager& m = CheckSchema(L, 1);
    const std::string_view name = CheckView(L, 2);
    const std::string_view packed = CheckView(L, 3);
    return Protect(L, [&] {
        const SpType* type = RecordType(m, name);
        Out& bytes = UnpackBuffer();
        UnpackInto(packed, bytes);
        DecodeRecord(L, m, type, bytes.Data(), bytes.Size());
        return 1;
    });
}

int Protocol(lua_State* L) {
    SpTypeManager& m = CheckSchema(L, 1);
    // Tests the actual Lua type, so the string "12" is looked up as a name and not as a tag.
    if (lua_type(L, 2) == LUA_TNUMBER)
        return PushProtocol(L, m.GetProtocolByTag(CheckInt32(L, 2, "a tag")).get());
    return PushProtocol(L, m.GetProtocolByName(CheckView(L, 2)).get());
}

}  // namespace SprotoCore
