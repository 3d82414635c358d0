#pragma once

#include <string>
#include <string_view>

namespace Engine {

// A named built-in drawing effect. There is no shader language here: each name stands for one way
// the painter composes what is drawn, reading the material's properties it documents.
//   "UI/Default"     tinted, straight alpha over what is there
//   "UI/Gray"        the same, greyed to its luminance, alpha kept
//   "UI/CircleCut"   the same with a transparent disc: centre "_Center" (x, y in target pixels),
//                    radius "_Silder" (pixels)
class Shader {
public:
    enum class Effect { Default, Gray, CircleCut };

    // Null, and one error in the log, for a name that is no built-in effect.
    static const Shader* Find(std::string_view name);

    const std::string& name() const { return m_name; }
    Effect effect() const { return m_effect; }

private:
    Shader(std::string name, Effect effect) : m_name(std::move(name)), m_effect(effect) {}
    std::string m_name;
    Effect m_effect;
};

}  // namespace Engine
