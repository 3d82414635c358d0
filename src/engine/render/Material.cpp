/*
 * Keeps shader properties by name in two maps, one for floats and one for four-part values;
 * colours share the second map, so SetColor and SetVector overwrite each other under the same
 * name.
 */
#include "engine/render/Material.h"

#include "engine/render/Shader.h"

namespace Engine {

Material::Material(const Shader* shader) : m_shader(shader) {}

void Material::SetFloat(std::string_view name, float value) {
    m_floats.insert_or_assign(std::string(name), value);
}

float Material::GetFloat(std::string_view name) const {
    auto it = m_floats.find(name);
    return it == m_floats.end() ? 0.0f : it->second;
}

void Material::SetVector(std::string_view name, Vector4 value) {
    m_vectors.insert_or_assign(std::string(name), value);
}

// An unset name gives four zeros, unlike GetColor.
Vector4 Material::GetVector(std::string_view name) const {
    auto it = m_vectors.find(name);
    return it == m_vectors.end() ? Vector4{} : it->second;
}

void Material::SetColor(std::string_view name, Color value) {
    SetVector(name, {value.r, value.g, value.b, value.a});
}

Color Material::GetColor(std::string_view name) const {
    auto it = m_vectors.find(name);
    // White leaves a multiplied colour unchanged, so an unset colour has no effect as a tint.
    if (it == m_vectors.end()) return Color::white();
    return {it->second.x, it->second.y, it->second.z, it->second.w};
}

bool Material::HasProperty(std::string_view name) const {
    return m_floats.count(name) || m_vectors.count(name);
}

}  // namespace Engine
