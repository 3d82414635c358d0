/*
 * Backs the scripts' helper library with static functions that hold no state of their own. The
 * number helpers share two templates, Rounded for doubles and ParsedInteger for texts, so the
 * 32-bit and 64-bit forms apply the same range and syntax checks. The scene lookups and ClearChild
 * accept a null transform quietly, while AddComponent throws for a null object. The others forward
 * to the engine, the file reader or the Lua host, and some turn an exception into a different
 * error or a logged null.
 */
#include "luahost/ScriptUtil.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/crypto/Md5.h"
#include "luahost/LuaFileUtils.h"
#include "luahost/LuaManager.h"

namespace Hollin {

namespace {

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

template <class T>
T Rounded(double v, const char* what) {
    const double r = std::nearbyint(v);  // the default rounding mode: halves to even
    // The upper bound is -min, an exact power of two, because the 64-bit max is not representable
    // as a double and would round up to 2^63. For 32 bits, 2147483647.4 rounds to 2147483647 and
    // passes, while 2147483647.5 rounds to 2147483648 and throws. The negated form also rejects
    // NaN, which fails both comparisons.
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
          r < -static_cast<double>(std::numeric_limits<T>::min()))) {
        throw std::invalid_argument(fmt::format("Util.{0}: {1} does not fit", what, v));
    }
    return static_cast<T>(r);
}

template <class T>
T ParsedInteger(std::string_view text, const char* what) {
    std::string_view s = Trimmed(text);
    // std::from_chars takes a minus sign but no plus, so " +12 " parses as 12 only because the
    // plus is dropped here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed: "12.5" stops at the dot and throws. A number too large for
    // T is reported through ec and throws the same error.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        throw std::invalid_argument(fmt::format("Util.{0}: \"{1}\" is not an integer", what, text));
    }
    return v;
}

}  // namespace

std::int32_t ScriptUtil::Int(double v) {
    return Rounded<std::int32_t>(v, "Int");
}

std::int32_t ScriptUtil::Int(std::string_view text) {
    return ParsedInteger<std::int32_t>(text, "Int");
}

std::int64_t ScriptUtil::Long(double v) {
    return Rounded<std::int64_t>(v, "Long");
}

std::int64_t ScriptUtil::Long(std::string_view text) {
    return ParsedInteger<std::int64_t>(text, "Long");
}

float ScriptUtil::Float(double v) {
    const float f = static_cast<float>(v);
    // Scaling is done in double on the value already narrowed to float: 0.125 becomes 12.5, then
    // 12, then 0.12, and 0.375 becomes 37.5, then 38, then 0.38.
    return static_cast<float>(std::nearbyint(static_cast<double>(f) * 100.0) / 100.0);
}

float ScriptUtil::Float(std::string_view text) {
    const std::string_view s = Trimmed(text);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // std::from_chars also accepts "inf" and "nan", so the finite check is what turns those away.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        throw std::invalid_argument(fmt::format("Util.Float: \"{0}\" is not a number", text));
    }
    return Float(v);
}

float ScriptUtil::Random(float min, float max) {
    return Engine::Random::Range(min, max);
}

std::string ScriptUtil::Uid(std::string_view uid) {
    // "a_b_42" gives "42", "42" stays whole, and "a_" gives an empty string.
    const size_t at = uid.rfind('_');
    return std::string(at == std::string_view::npos ? uid : uid.substr(at + 1));
}

std::int64_t ScriptUtil::GetTime() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Engine::GameObject* ScriptUtil::Child(Engine::Transform* go, std::string_view subnode) {
    if (!go) return nullptr;
    Engine::Transform* found = go->Find(subnode);
    return found ? found->gameObject() : nullptr;
}

Engine::GameObject* ScriptUtil::Peer(Engine::Transform* go, std::string_view subnode) {
    // A root has no parent to search from, so it has no peers and the answer is null.
    if (!go || !go->parent()) return nullptr;
    return Child(go->parent(), subnode);
}

std::string ScriptUtil::md5(std::string_view source) {
    return Engine::Md5::Hex(source);
}

std::string ScriptUtil::md5file(const std::string& file) {
    try {
        return Engine::Md5::HexOfFile(file);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
    }
}

void ScriptUtil::ClearChild(Engine::Transform* go) {
    if (!go) return;
    // Counting down keeps the remaining indexes valid even if a child leaves the list as it is
    // destroyed.
    for (int i = go->childCount() - 1; i >= 0; --i)
        Engine::Object::Destroy(go->GetChild(i)->gameObject());
}

void ScriptUtil::ClearMemory() {
    if (LuaManager* m = LuaManager::IfMade()) m->LuaGC();
}

Engine::Component* ScriptUtil::AddComponent(Engine::GameObject* go, const std::string& assembly,
                                            const std::string& classname) {
    if (!go) throw std::invalid_argument("Util.AddComponent: no object");
    const auto& registry = Engine::ComponentRegistry::instance();
    // The qualified name is tried first, so it wins over a type registered under the bare class
    // name.
    const Engine::ComponentType* type = registry.Find(assembly + "." + classname);
    if (!type) type = registry.Find(classname);
    // A type that is registered but not addable is refused with the same error as an unknown one.
    if (!type || !type->addable()) {
        throw std::invalid_argument(
            fmt::format("Util.AddComponent: no component type {0}.{1} is registered", assembly, classname));
    }
    return type->AddTo(*go);
}

std::shared_ptr<const Engine::Template> ScriptUtil::LoadPrefab(const std::string& name) {
    try {
        return Engine::Template::LoadResource(name);
    } catch (const std::exception& e) {
        // A failed load is logged and becomes null, so callers must test the result.
        Engine::Debug::LogError("Util.LoadPrefab " + name + ": " + e.what());
        return nullptr;
    }
}

std::optional<std::string> ScriptUtil::ReadFileFromPath(const std::string& fileName) {
    return LuaFileUtils::Instance().ReadOtherFile(fileName);
}

}  // namespace Hollin
