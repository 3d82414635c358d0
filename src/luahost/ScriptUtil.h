#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/Template.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace Hollin {

// The scripts' general helpers that stand on the scene, the Lua host and the assets. Lua sees them,
// with the folders and the log of Hollin::Util, as one library Hollin.Util; they live apart only
// because the folders and the log are needed by code below the Lua host.
class ScriptUtil {
public:
    // Numbers round half to even; texts are parsed (as integers for Int/Long, as numbers for Float).
    // A value that does not fit, or a text that is not a number, throws std::invalid_argument.
    static std::int32_t Int(double v);
    static std::int32_t Int(std::string_view text);
    // Rounded to 2 decimal places, halves to even.
    static float Float(double v);
    static float Float(std::string_view text);
    static std::int64_t Long(double v);
    static std::int64_t Long(std::string_view text);

    // Between min and max, both included, from the engine's generator.
    static float Random(float min, float max);
    // The part after the last "_", or the whole text.
    static std::string Uid(std::string_view uid);
    // Milliseconds since 1970-01-01 00:00:00 UTC.
    static std::int64_t GetTime();
    // The descendant at a name or "a/b" path under go, or null.
    static Engine::GameObject* Child(Engine::Transform* go, std::string_view subnode);
    // The same lookup from go's parent: a sibling or a sibling's descendant.
    static Engine::GameObject* Peer(Engine::Transform* go, std::string_view subnode);
    static std::string md5(std::string_view source);
    // Throws std::runtime_error "md5file() fail, error:" + the reason.
    static std::string md5file(const std::string& file);
    // Destroys every child of go, the last first.
    static void ClearChild(Engine::Transform* go);
    // Collects the Lua garbage (the native side frees as it goes and caches nothing unused).
    static void ClearMemory();
    // Adds a component of the registered type named assembly + "." + classname (or, for the shell's
    // own code, by classname alone); throws std::invalid_argument when no such type is registered.
    static Engine::Component* AddComponent(Engine::GameObject* go, const std::string& assembly,
                                           const std::string& classname);
    // The template at this path among the built-in resources, or null.
    static std::shared_ptr<const Engine::Template> LoadPrefab(const std::string& name);
    static std::optional<std::string> ReadFileFromPath(const std::string& fileName);
    static bool CheckEnvironment() { return true; }
};

}  // namespace Hollin
