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
//
// This file holds the module table and its registration; the walkers, the packing, the schema and
// rpc objects each have a file of their own beside it (SprotoCore*.cpp).

#include "sproto/lua/SprotoCore_lua.h"

#include "sproto/lua/SprotoCoreInternal.h"

namespace {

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
    using namespace SprotoCore;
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
