#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace Engine {

class Shader;

// Four floats, the form every vector and colour property is kept in.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vector4&) const = default;
};

// A shader and its named properties. Copying a material copies its properties, so a copy can be
// changed without touching the original (the way a graphic takes its own instance).
class Material : public std::enable_shared_from_this<Material> {
public:
    explicit Material(const Shader* shader = nullptr);

    const Shader* shader() const { return m_shader; }
    void SetShader(const Shader* shader) { m_shader = shader; }

    void SetFloat(std::string_view name, float value);
    // 0 for a property that is not set.
    float GetFloat(std::string_view name) const;
    void SetVector(std::string_view name, Vector4 value);
    Vector4 GetVector(std::string_view name) const;
    void SetColor(std::string_view name, Color value);
    Color GetColor(std::string_view name) const;
    bool HasProperty(std::string_view name) const;

private:
    const Shader* m_shader;
    std::map<std::string, float, std::less<>> m_floats;
    std::map<std::string, Vector4, std::less<>> m_vectors;
};

}  // namespace Engine
