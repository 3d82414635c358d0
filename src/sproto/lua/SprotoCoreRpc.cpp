// sproto.core's envelopes: core.rpc and the rpc object's request, response, dispatch and session.

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "sproto/SpProtocol.h"
#include "sproto/lua/SprotoCoreInternal.h"

namespace SprotoCore {
namespace {

// State behind one rpc object. The shared pointers keep both schemas alive after Lua drops its own
// schema objects, and header is a plain pointer that relies on host being held here. One map holds
// the requests sent and the requests received, so a later one with the same session number
// replaces the earlier entry.
struct RpcBox {
    std::shared_ptr<SpTypeManager> host;
    std::shared_ptr<SpTypeManager> attach;
    const SpType* header = nullptr;
    std::unordered_map<int32_t, std::shared_ptr<SpProtocol>> sessions;
};

RpcBox& CheckRpc(lua_State* L, int idx) {
    return *static_cast<RpcBox*>(luaL_checkudata(L, idx, kRpcMeta));
}

// Pushes the header record's table: type (when given) and session (when not 0).
void PushHeader(lua_State* L, const int32_t* type, int32_t session) {
    lua_createtable(L, 0, 2);
    if (type) {
        lua_pushnumber(L, *type);
        lua_setfield(L, -2, "type");
    }
    // Session 0 means none: it is left out here, and a reader that finds no session field keeps
    // its initial 0.
    if (session != 0) {
        lua_pushnumber(L, session);
        lua_setfield(L, -2, "session");
    }
}

// The header field as a 32-bit number, or nothing when it is absent.
bool HeaderField(lua_State* L, int header, const char* name, int32_t& out) {
    lua_getfield(L, header, name);
    const bool present = lua_type(L, -1) == LUA_TNUMBER;
    if (present) ToInt32(lua_tonumber(L, -1), out);
    lua_pop(L, 1);
    return present;
}

}  // namespace

// The attach schema may be left out. Then RpcRequest raises an error for every name, and
// RpcDispatch returns responses without a decoded body.
int NewRpc(lua_State* L) {
    std::shared_ptr<SpTypeManager> host = SchemaOf(L, 1);
    const std::string_view package = CheckView(L, 2);
    std::shared_ptr<SpTypeManager> attach = lua_isnoneornil(L, 3) ? nullptr : SchemaOf(L, 3);
    std::shared_ptr<SpType> header = host->GetType(package);
    if (!header || host->IsBuildinType(header.get()))
        return luaL_error(L, "sproto.core: the host schema has no record type %s", package.data());
    void* memory = lua_newuserdata(L, sizeof(RpcBox));
    // The box is constructed before it gets its metatable, so the collector cannot run RpcGc on
    // raw memory.
    new (memory) RpcBox{std::move(host), std::move(attach), header.get(), {}};
    luaL_getmetatable(L, kRpcMeta);
    lua_setmetatable(L, -2);
    return 1;
}

// Runs the destructor only, which releases the schemas and sessions; the memory itself belongs to
// Lua.
int RpcGc(lua_State* L) {
    CheckRpc(L, 1).~RpcBox();
    return 0;
}

// Encodes the header with the host schema and the value with the attach schema, back to back in
// one buffer, then packs the whole as a single run. Without a value the message is the header
// alone.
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
    return Protect(L, [&] {
        Out& out = EncodeBuffer();
        out.Reset();
        EncodeInto(L, *rpc.host, rpc.header, header, out);
        if (hasValue) {
            if (!protocol->Request)
                throw Fault(fmt::format("SpRpc Request Error: protocol {0} has no request type", name));
            EncodeInto(L, *rpc.attach, protocol->Request.get(), 3, out);
        }
        PackInto(out, PackBuffer());
        // Remembered only once encoding and packing have succeeded, so a value that fails to
        // encode leaves no session behind.
        if (session != 0) rpc.sessions[session] = protocol;
        PushOut(L, PackBuffer());
        return 1;
    });
}

// The header carries no type, which is how RpcDispatch tells a response from a request. The body's
// type comes from the protocol that RpcDispatch stored when the request arrived, hence the host
// schema here and not attach.
int RpcResponse(lua_State* L) {
    RpcBox& rpc = CheckRpc(L, 1);
    const int32_t session = CheckInt32(L, 2, "the session");
    const bool hasValue = !lua_isnoneornil(L, 3);
    if (hasValue) luaL_checktype(L, 3, LUA_TTABLE);
    PushHeader(L, nullptr, session);
    const int header = lua_gettop(L);
    return Protect(L, [&] {
        Out& out = EncodeBuffer();
        out.Reset();
        EncodeInto(L, *rpc.host, rpc.header, header, out);
        if (hasValue && session != 0) {
            auto it = rpc.sessions.find(session);
            // With no entry for the session, or a protocol without a response type, the value is
            // left out and only the header is sent.
            if (it != rpc.sessions.end() && it->second && it->second->Response)
                EncodeInto(L, *rpc.host, it->second->Response.get(), 3, out);
        }
        PushPacked(L, out);
        return 1;
    });
}

int RpcDispatch(lua_State* L) {
    RpcBox& rpc = CheckRpc(L, 1);
    const std::string_view bytes = CheckView(L, 2);
    const bool unpacked = lua_toboolean(L, 3) != 0;
    // Drops the flag once it is read, but keeps the message string on the stack because bytes
    // points into it.
    lua_settop(L, 2);
    return Protect(L, [&] {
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
        // Becomes the length of the header record, which is where the body starts. With 24 bytes
        // and a header of 10, the body gets the 14 from offset 10.
        size_t at = 0;
        try {
            at = DecodeRecord(L, *rpc.host, rpc.header, data, size);
        } catch (const Fault& e) {
            throw Fault(fmt::format("SpRpc Dispatch Error: the header does not decode: {0}", e.what()));
        }
        const int header = lua_gettop(L);
        int32_t session = 0, type = 0;
        HeaderField(L, header, "session", session);
        // The presence of the type field decides, not its value, so a type of 0 is still a
        // request.
        const bool isRequest = HeaderField(L, header, "type", type);
        std::shared_ptr<SpProtocol> protocol;
        SpTypeManager* bodySchema = nullptr;
        const SpType* bodyType = nullptr;
        if (isRequest) {
            // An unknown tag is no error: the name and value come back nil, and the tag is still
            // returned.
            protocol = rpc.host->GetProtocolByTag(type);
            if (protocol) {
                bodySchema = rpc.host.get();
                bodyType = protocol->Request.get();
                // Lets RpcResponse find the response type when the script answers this session.
                if (session != 0) rpc.sessions[session] = protocol;
            }
        } else {
            auto it = rpc.sessions.find(session);
            if (it != rpc.sessions.end()) {
                protocol = it->second;
                // A session is answered once: a second response with its number yields a nil name,
                // value and tag. The entry goes before the body is decoded, so a body that fails
                // to decode uses up the session too.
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
            DecodeRecord(L, *bodySchema, bodyType, data + at, size - at);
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

// Only looks the session up and leaves the entry in place. An unknown session returns no values at
// all.
int RpcSession(lua_State* L) {
    RpcBox& rpc = CheckRpc(L, 1);
    const int32_t session = CheckInt32(L, 2, "the session");
    auto it = rpc.sessions.find(session);
    if (it == rpc.sessions.end() || !it->second) return 0;
    lua_pushlstring(L, it->second->Name.data(), it->second->Name.size());
    return 1;
}

}  // namespace SprotoCore
