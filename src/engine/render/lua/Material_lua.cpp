#include <memory>
#include <stdexcept>
#include <string>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/render/lua/Register.h"

namespace {

// The built-in effects are fixed for the life of the program, so a script may hold them freely.
Engine::Shader* Held(const Engine::Shader* s) {
    return const_cast<Engine::Shader*>(s);
}

}  // namespace

// Shaders are the painter's built-in effects, found by name ("UI/Default", "UI/Gray",
// "UI/CircleCut"); a material is one of them with its named numbers, shared by the graphics that draw
// with it. Textures are read-only from the scripts: their size and name.
void Register_Materials(Engine::Lua::Binder& b) {
    using Engine::Material;
    using Engine::Shader;
    using Engine::Texture2D;
    b.Library("UnityEngine", "CameraClearFlags")
        .Constant("SolidColor", static_cast<int>(Engine::CameraClearFlags::SolidColor))
        .Constant("Depth", static_cast<int>(Engine::CameraClearFlags::Depth))
        .Constant("Nothing", static_cast<int>(Engine::CameraClearFlags::Nothing));
    b.Class<Shader>("UnityEngine", "Shader")
        .Static("Find", [](const std::string& name) { return Held(Shader::Find(name)); })
        .Property("name", [](const Shader& s) { return s.name(); })
        .Meta("__tostring", [](const Shader& s) { return s.name() + " (UnityEngine.Shader)"; });
    b.Class<Material>("UnityEngine", "Material")
        .Factory([](Shader* shader) {
            if (!shader)
                throw std::invalid_argument("invalid arguments to ctor method: UnityEngine.Material.New");
            return std::make_shared<Material>(shader);
        })
        .Property(
            "shader", [](const Material& m) { return Held(m.shader()); },
            [](Material& m, Shader* s) {
                if (!s) throw std::invalid_argument("a material needs a shader");
                m.SetShader(s);
            })
        .Method("SetFloat", [](Material& m, const std::string& name, float v) { m.SetFloat(name, v); })
        .Method("GetFloat", [](const Material& m, const std::string& name) { return m.GetFloat(name); })
        .Method("HasProperty", [](const Material& m, const std::string& name) { return m.HasProperty(name); })
        .Meta("__tostring", [](const Material& m) {
            return (m.shader() ? m.shader()->name() : std::string("no shader")) + " (UnityEngine.Material)";
        });
    b.Class<Texture2D>("UnityEngine", "Texture2D")
        .Property("width", &Texture2D::width)
        .Property("height", &Texture2D::height)
        .Property("name", [](const Texture2D& t) { return t.name(); })
        .Meta("__tostring", [](const Texture2D& t) {
            return t.name() + " " + std::to_string(t.width()) + "x" + std::to_string(t.height()) +
                   " (UnityEngine.Texture2D)";
        });
    b.Alias("UnityEngine", "Texture", "UnityEngine", "Texture2D");
}
