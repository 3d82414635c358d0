#pragma once

#include "engine/lua/LuaApi.h"

// The protobuf codec of the scripts, on libprotobuf's descriptors and dynamic messages. One engine
// serves two module names: "pb" and "protobuf.c" share the descriptor pool of their Lua state.
//
//   local pb = require "pb"
//   pb.load(bytes)               adds the files of a serialized FileDescriptorSet (protoc
//                                --descriptor_set_out, with --include_imports when it imports
//                                other files); true, or an error naming the file that does not build
//   pb.encode(name, value)       the wire bytes of the message type `name` (full name, as
//                                "game.Login") built from a table
//   pb.decode(name, bytes)       the message read from bytes, as a table
//   pb.has(name)                 whether the pool knows the message type
//
// Tables map field names to values: numbers for numeric fields (integral and in range for integer
// fields), booleans, strings for string and bytes fields, enum values as numbers or by name,
// sequences for repeated fields, tables of key = value for map fields, tables for messages. Keys
// the message does not declare are ignored. Decoded tables hold every field that has no presence
// (proto3 scalars with their default, repeated and map fields as tables, empty or not) and the
// present ones among the others; enum values decode to numbers; 64-bit integers past 2^53 lose
// precision, as every Lua number does.
class PbModule {
public:
    // The module table of "pb" (and of "protobuf.c", the same functions on the same pool).
    static int Open(lua_State* L);
};

extern "C" {
int luaopen_pb(lua_State* L);
int luaopen_protobuf_c(lua_State* L);
}
