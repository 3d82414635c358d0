// Random sequences of calls from Lua into everything the scripts see. The bytes choose, op by op, a
// class, one of its members (functions, methods, variables read and written, as the class tables
// hold them) and the arguments: nil, booleans, edge numbers (NaN, infinities, huge), short and long
// strings, tables, functions that answer or raise, objects gained from earlier calls, destroyed
// objects and class tables. Every call is protected: a Lua error is an answer, a crash or a sanitizer
// report is a finding. Frames pass between ops when the bytes ask, so delayed calls, tweens and
// end-of-frame destruction run over what the calls left behind.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaStateData.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Ui.h"
#include "hotupdate/VersionMgr.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaManager.h"
#include "luahost/lua/Register.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/EventDispatcher.h"
#include "support/ScriptServices.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"
#include "ui/ParticleManager.h"
#include "ui/UiComponents.h"

namespace {

namespace fs = std::filesystem;

// Members that reach outside the process (sockets, the browser, files by path) or end it; the rest of
// the surface is fair game.
const std::set<std::string> kLeftOut = {"Connect", "Resend", "Send",    "SendData",        "OpenURL",
                                        "Quit",    "DoQuit", "md5file", "ReadFileFromPath"};

struct ClassEntry {
    std::string path;
    std::vector<std::string> statics, methods, staticGets, staticSets, gets, sets;
};

// The interpreter of the bytes. It runs as a coroutine and yields a number of frames to let pass.
const char* kDriver = R"==(
local bytes, catalogue = ...
local pos = 1
local function byte()
    if pos > #bytes then return nil end
    local b = bytes:byte(pos)
    pos = pos + 1
    return b
end
local function pick(n) return ((byte() or 0) % n) + 1 end
local function word() return (byte() or 0) * 256 + (byte() or 0) end
local function lookup(path)
    local t = _G
    for part in path:gmatch("[^.]+") do
        if type(t) ~= "table" then return nil end
        t = rawget(t, part)
    end
    return t
end
local function text()
    local len = (byte() or 0) % 24
    local s = bytes:sub(pos, pos + len - 1)
    pos = pos + len
    return s
end

local pool, dead = {}, {}
local numbers = { 0, 1, -1, 0.5, -0.0, 7, 30, 1001, 2 ^ 31, -2 ^ 31 - 1, 2 ^ 32, 2 ^ 53, 2 ^ 63, 1e308, -1e308,
                  0 / 0, math.huge, -math.huge, 1e-310 }
local stand_ins = { "Physics", "Collider", "Animator", "Light", "MeshRenderer", "SkinnedMeshRenderer", "LightType",
                    "Space", "WrapMode" }
local deferred = { "BoxCollider", "MeshCollider", "SphereCollider", "CapsuleCollider", "CharacterController",
                   "Animation", "AnimationClip", "AnimationState", "SkinWeights", "RenderTexture", "Rigidbody" }

local value
function value(depth)
    local k = pick(15)
    if k == 1 then return nil
    elseif k == 2 then return true
    elseif k == 3 then return false
    elseif k == 4 then return numbers[pick(#numbers)]
    elseif k == 5 then return word() - 32768
    elseif k == 6 then return text()
    elseif k == 7 then return string.rep(text() .. "x", 1 + word() % 8192)
    elseif k == 8 then
        local t = {}
        if depth < 2 then
            for i = 1, pick(4) - 1 do t[i] = value(depth + 1) end
            t.name = text()
        end
        return t
    elseif k == 9 then
        local v = depth < 2 and value(depth + 1) or nil
        return function() return v end
    elseif k == 10 then return function() error("raised by a callback") end
    elseif k == 11 or k == 12 then return #pool > 0 and pool[pick(#pool)] or nil
    elseif k == 13 then return #dead > 0 and dead[pick(#dead)] or nil
    elseif k == 14 then return lookup(catalogue[pick(#catalogue)].path)
    else
        local ok, go = pcall(UnityEngine.GameObject.New, text())
        return ok and go or nil
    end
end

local function keep(ok, ...)
    if not ok then return end
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        local t = type(v)
        if (t == "userdata" or t == "table") and #pool < 32 then pool[#pool + 1] = v end
    end
end

local function arguments()
    local n = pick(6) - 1
    local a = {}
    for i = 1, n do a[i] = value(0) end
    return a, n
end

local function one(list) return #list > 0 and list[pick(#list)] or nil end
local function some_object() return (#pool > 0 and pick(4) > 1) and pool[pick(#pool)] or value(0) end

local op
function op(depth)
    local kind = pick(11)
    local c = catalogue[pick(#catalogue)]
    local class = lookup(c.path)
    if class == nil then return end
    if kind == 1 then
        local name = one(c.statics)
        if name then
            local a, n = arguments()
            keep(pcall(function() return class[name](unpack(a, 1, n)) end))
        end
    elseif kind == 2 or kind == 3 then
        local name = one(c.methods)
        if name then
            local self, a, n = some_object(), arguments()
            -- Through the object when it has the method, else the class's own function with a foreign self.
            keep(pcall(function()
                local f = (type(self) == "userdata" and pick(2) == 1) and self[name] or class[name]
                return f(self, unpack(a, 1, n))
            end))
        end
    elseif kind == 4 then
        local name = pick(2) == 1 and one(c.staticGets) or one(c.gets)
        if name then
            local holder = (pick(2) == 1) and class or some_object()
            keep(pcall(function() return holder[name] end))
        end
    elseif kind == 5 then
        local name = pick(2) == 1 and (one(c.staticSets) or one(c.staticGets)) or (one(c.sets) or one(c.gets))
        if name then
            local holder, v = (pick(2) == 1) and class or some_object(), value(0)
            pcall(function() holder[name] = v end)
        end
    elseif kind == 6 then
        local v = #pool > 0 and pool[pick(#pool)] or nil
        if v ~= nil then
            local ok = pcall(pick(2) == 1 and UnityEngine.Object.DestroyImmediate or UnityEngine.Object.Destroy, v)
            if ok then dead[#dead + 1] = v end
        end
    elseif kind == 7 then
        coroutine.yield(pick(3))
    elseif kind == 8 then
        local name = pick(2) == 1 and stand_ins[pick(#stand_ins)] or deferred[pick(#deferred)]
        local member, v = text(), value(0)
        pcall(function() return require("UnityEngine." .. name)[member] end)
        pcall(function() UnityEngine[name][member] = v end)
        pcall(function() return UnityEngine[name](v) end)
    elseif kind == 9 then
        local a, b = value(0), value(0)
        pcall(tostring, a)
        pcall(function() return a == b, rawequal(a, b) end)
        pcall(function() return Hollin.WrapCSObj(a)[text()] end)
    elseif kind == 10 and depth < 2 then
        -- Calls made from a coroutine of the script's own, which yields between them.
        local co = coroutine.create(function()
            op(depth + 1)
            coroutine.yield()
            op(depth + 1)
        end)
        coroutine.resume(co)
        coroutine.resume(co)
    else
        local v = value(0)
        keep(pcall(function() return Hollin.WrapCSObj(v) end))
    end
end

for _ = 1, 64 do
    if pos > #bytes then break end
    op(0)
end
)==";

std::vector<std::string> KeysOf(lua_State* L, int ref, bool callableOnly) {
    std::vector<std::string> keys;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return keys;
    }
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const bool callable = lua_isfunction(L, -1) || lua_istable(L, -1) || lua_isuserdata(L, -1);
        if (lua_type(L, -2) == LUA_TSTRING && (!callableOnly || callable)) {
            std::string name = lua_tostring(L, -2);
            if (name.rfind("__", 0) != 0 && !kLeftOut.count(name)) keys.push_back(std::move(name));
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// What the class tables of a bound state hold, sorted, so that the same bytes make the same calls in
// every run.
std::vector<ClassEntry> Catalogue(Engine::Lua::LuaState& state) {
    lua_State* L = state.L();
    Engine::Lua::LuaState::Data& d = Engine::Lua::detail::CheckedData(L);
    std::vector<const Engine::Lua::detail::ClassSlot*> slots;
    for (const auto& [info, slot] : d.slots)
        slots.push_back(slot.get());
    for (const auto& slot : d.libraries)
        slots.push_back(slot.get());
    std::vector<ClassEntry> out;
    for (const auto* s : slots) {
        // A class pushed without being registered has its native name and no table of its own.
        if (s->fullName.find("::") != std::string::npos) continue;
        ClassEntry e;
        e.path = s->fullName;
        e.methods = KeysOf(L, s->methods, true);
        for (std::string& name : KeysOf(L, s->classTable, true)) {
            if (!std::binary_search(e.methods.begin(), e.methods.end(), name))
                e.statics.push_back(std::move(name));
        }
        e.gets = KeysOf(L, s->getters, false);
        e.sets = KeysOf(L, s->setters, false);
        e.staticGets = KeysOf(L, s->staticGetters, false);
        e.staticSets = KeysOf(L, s->staticSetters, false);
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const ClassEntry& a, const ClassEntry& b) { return a.path < b.path; });
    return out;
}

void PushNames(lua_State* L, const std::vector<std::string>& names, const char* field) {
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, field);
}

void PushCatalogue(lua_State* L, const std::vector<ClassEntry>& classes) {
    lua_createtable(L, static_cast<int>(classes.size()), 0);
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const ClassEntry& c = classes[i];
        lua_createtable(L, 0, 7);
        lua_pushlstring(L, c.path.data(), c.path.size());
        lua_setfield(L, -2, "path");
        PushNames(L, c.statics, "statics");
        PushNames(L, c.methods, "methods");
        PushNames(L, c.staticGets, "staticGets");
        PushNames(L, c.staticSets, "staticSets");
        PushNames(L, c.gets, "gets");
        PushNames(L, c.sets, "sets");
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

struct World {
    fs::path folder;
    std::unique_ptr<Engine::Player> player;
    std::set<Engine::GameObject*> baseline;
    std::vector<ClassEntry> classes;

    World() {
        Engine::Debug::SetConsoleOutput(false);
        std::string pattern = (fs::temp_directory_path() / "lua-surface-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        fs::create_directories(folder / "package");
        Engine::PlayerOptions options;
        options.packagePath = (folder / "package").string();
        options.dataPath = (folder / "data").string();
        player = std::make_unique<Engine::Player>(options);
        Engine::Ui::RegisterComponents();
        UiComponents::RegisterComponents();
        // A canvas with the four layers, as a scene the scripts run in has.
        auto* canvas = Engine::GameObject::Create("Canvas");
        for (const char* layer : {"BgPanel", "GamePanel", "WindowPanel", "TopPanel"})
            Engine::GameObject::Create(layer)->transform()->SetParent(canvas->transform());
        for (Engine::GameObject* root : Engine::Scene::active()->GetRootGameObjects())
            baseline.insert(root);
        Engine::Lua::LuaState state;
        LuaBinder::Bind(state);
        classes = Catalogue(state);
        // Without the class tables every op would be a no-op and the run would prove nothing.
        if (classes.size() < 50) {
            std::fprintf(stderr, "only %zu classes are bound\n", classes.size());
            std::abort();
        }
        Reset();
    }
    ~World() {
        Reset();
        player.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // What one input left behind goes, so the next starts from the same world.
    void Reset() {
        // A call such as Util.CallMethod makes the host's own state; it goes too (its native modules
        // hold memory only the Lua heap points at, which the leak check cannot see into).
        Hollin::LuaManager::ResetForTests();
        Engine::Tweens::ResetForTests();
        Testing::ResetScriptServices();
        for (Engine::GameObject* root : Engine::Scene::active()->GetRootGameObjects()) {
            if (!baseline.count(root)) Engine::Object::DestroyImmediate(root);
        }
        player->Step(1.0f / 30);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    {
        Engine::Lua::LuaState state;
        LuaBinder::Bind(state);
        lua_State* L = state.L();
        lua_State* co = lua_newthread(L);
        if (luaL_loadbuffer(co, kDriver, std::char_traits<char>::length(kDriver), "=lua_surface_fuzz") != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(co, -1));
            std::abort();
        }
        lua_pushlstring(co, reinterpret_cast<const char*>(data), size);
        PushCatalogue(co, world.classes);
        int nargs = 2;
        for (;;) {
            const int status = lua_resume(co, nargs);
            nargs = 0;
            if (status == LUA_YIELD) {
                const int frames = static_cast<int>(lua_tointeger(co, -1));
                lua_settop(co, 0);
                for (int i = 0; i < frames; ++i)
                    world.player->Step(1.0f / 30);
                continue;
            }
            if (status != 0) {
                // Every op is protected: an error that escapes is the driver's own fault.
                std::fprintf(stderr, "the driver failed: %s\n", lua_tostring(co, -1));
                std::abort();
            }
            break;
        }
        world.player->Step(1.0f / 30);
    }
    world.Reset();
    return 0;
}
