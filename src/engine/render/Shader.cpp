/*
 * Resolves effect names by exact, case-sensitive match against a small fixed table.
 */
#include "engine/render/Shader.h"

#include "engine/core/Debug.h"

namespace Engine {

const Shader* Shader::Find(std::string_view name) {
    // Static, so the returned pointers stay valid after the call.
    static const Shader builtIns[] = {
        {"UI/Default", Effect::Default},
        {"UI/Gray", Effect::Gray},
        {"UI/CircleCut", Effect::CircleCut},
    };
    for (const Shader& s : builtIns)
        if (s.m_name == name) return &s;
    Debug::LogError("Shader \"" + std::string(name) + "\" not found");
    return nullptr;
}

}  // namespace Engine
