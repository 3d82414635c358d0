#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Listeners.h"
#include "engine/core/Math.h"

namespace Engine {

class Painter;
class RenderTexture;

// A 2D frame has no depth buffer, so "depth only" and "nothing" both keep the colour that is there;
// both names are kept for the code that sets them.
enum class CameraClearFlags { SolidColor, Depth, Nothing };
inline constexpr EnumName<CameraClearFlags> kCameraClearFlagNames[] = {
    {CameraClearFlags::SolidColor, "SolidColor"},
    {CameraClearFlags::Depth, "Depth"},
    {CameraClearFlags::Nothing, "Nothing"},
};

template <>
struct FieldCodec<CameraClearFlags> {
    using Stored = CameraClearFlags;
    static std::string TypeName() { return "clear flag name"; }
    static CameraClearFlags Read(const nlohmann::json& v, FieldReader& r) {
        return r.EnumValue(kCameraClearFlagNames, "a clear flag", "clear flag", v);
    }
    static CameraClearFlags Make(CameraClearFlags v, const FieldLinks&) { return v; }
};

// Draws into the screen frame or a render texture: it clears by its flags, then calls its render
// callbacks in the order they were added with a painter over its target. Cameras draw in the order of
// their depth, lower first; equal depths keep the order they were enabled in.
class Camera : public Behaviour {
public:
    using RenderCallback = std::function<void(Painter&)>;

    CameraClearFlags clearFlags() const { return m_clearFlags; }
    void SetClearFlags(CameraClearFlags f) { m_clearFlags = f; }
    Color backgroundColor() const { return m_background; }
    void SetBackgroundColor(Color c) { m_background = c; }
    float depth() const { return m_depth; }
    void SetDepth(float d) { m_depth = d; }
    // Null: the screen frame.
    const std::shared_ptr<RenderTexture>& targetTexture() const { return m_target; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> t) { m_target = std::move(t); }

    ListenerId AddRenderCallback(RenderCallback callback);
    void RemoveRenderCallback(ListenerId id);

    // Enabled cameras on active objects, in drawing order.
    static std::vector<Camera*> allCameras();

    // In templates: "clearFlags" ("SolidColor", "Depth", "Nothing"), "backgroundColor", "depth".
    static void Fields(FieldTable<Camera>& f) {
        f.Add("clearFlags", &Camera::SetClearFlags)
            .Add("backgroundColor", &Camera::SetBackgroundColor)
            .Add("depth", &Camera::SetDepth)
            .Get(&Camera::depth);
    }
    // Registers the module's components for templates ("Camera", "ParticleSystem").
    static void RegisterComponents();

    // Clears and calls the callbacks; an exception from a callback is logged and the next one runs.
    void Render(Painter& painter);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    CameraClearFlags m_clearFlags = CameraClearFlags::SolidColor;
    Color m_background{0.19f, 0.30f, 0.47f, 1.0f};
    float m_depth = 0;
    std::shared_ptr<RenderTexture> m_target;
    std::vector<std::pair<ListenerId, RenderCallback>> m_callbacks;
    ListenerId m_lastId = 0;
    std::uint64_t m_enableOrder = 0;
};

}  // namespace Engine
