#pragma once

// The interface the scripts of one state see, read from what its binding registered: every class with
// its base, members and their signatures, and the functions and second names under the modules.

#include <string>
#include <vector>

#include "engine/lua/LuaApi.h"

namespace Engine::Lua {

struct ApiParam {
    std::string type;  // as a script names it: integer, string, Hollin.ByteBuffer, string?, integer[], ...
    std::string name;  // empty when the registration gave none
};

// One form of a function (one overload).
struct ApiForm {
    std::vector<ApiParam> params;  // without the object for a member called obj:Name()
    std::vector<std::string> results;
};

struct ApiMember {
    enum class Kind { Method, Function, Property, ClassProperty, Constant, Metamethod, ClassMetamethod };
    Kind kind = Kind::Method;
    std::string name;
    std::vector<ApiForm> forms;  // functions and metamethods
    std::string type;            // properties
    bool writable = false;       // properties
    double value = 0;            // constants
    bool raw = false;            // works on the stack itself: its forms are the ones its registration wrote
    std::string doc;
};

struct ApiClass {
    std::string name;  // the full Lua name, "UnityEngine.GameObject"
    std::string base;  // empty when none
    bool library = false;
    std::string doc;
    std::vector<std::string> otherNames;  // second names given to it
    std::vector<ApiMember> members;       // by kind, then name
};

struct ApiReference {
    std::vector<ApiClass> classes;     // by name
    std::vector<ApiMember> functions;  // functions under a module, by full name
};

// The reference of the state's bindings (after Binder::Finish).
ApiReference DescribeApi(lua_State* L);

// The forms a raw function's registration wrote: "(string name, integer? count) -> table? | () -> nil".
std::vector<ApiForm> ParseWrittenForms(const std::string& text);

}  // namespace Engine::Lua
