#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/PixelRect.h"

namespace Engine {

class Camera;
class Painter;
class RenderTexture;
class Sprite;
class Texture2D;

// A value drawn uniformly between two bounds for each particle. Templates write a number for a
// fixed value or [min, max].
struct ParticleRange {
    float min = 0, max = 0;
    constexpr bool operator==(const ParticleRange&) const = default;
};

template <>
struct FieldCodec<ParticleRange> {
    using Stored = ParticleRange;
    static std::string TypeName() { return "number or [min, max]"; }
    static ParticleRange Read(const nlohmann::json& v, FieldReader& r);
    static ParticleRange Make(ParticleRange v, const FieldLinks&) { return v; }
};

// A number of particles emitted at once, `time` seconds into each cycle.
struct ParticleBurst {
    float time = 0;
    int count = 0;
    static void Fields(FieldTable<ParticleBurst>& f) {
        f.Add("time", &ParticleBurst::time).Add("count", &ParticleBurst::count);
    }
};

// A size factor over a particle's life, from birth to death, straight between the two.
struct ParticleSizeCurve {
    float start = 1, end = 1;
    static void Fields(FieldTable<ParticleSizeCurve>& f) {
        f.Add("start", &ParticleSizeCurve::start).Add("end", &ParticleSizeCurve::end);
    }
};

// A colour factor over a particle's life, from birth to death, straight between the two.
struct ParticleColorCurve {
    Color start = Color::white(), end = Color::white();
    static void Fields(FieldTable<ParticleColorCurve>& f) {
        f.Add("start", &ParticleColorCurve::start).Add("end", &ParticleColorCurve::end);
    }
};

// Emits and moves small textured quads: a rate per second and bursts within a cycle of `duration`
// seconds (repeated when looping), each particle with its own lifetime, speed along a direction within
// a cone, size and colour, both changing over its life, and pulled by gravity. Particles live in world
// space once emitted, so moving the emitter leaves the ones already out where they are; world units
// are screen pixels, y up from the bottom left, the way root canvases lay out. Time is the frame's
// scaled delta; randomness comes from the system's own generator, so a fixed seed gives the same
// effect every play.
//
// A system is drawn by the frame renderer right after the camera it belongs to (its `targetCamera`,
// or else the last camera that draws into the screen frame, which is the interface overlay when there
// is one), over what that camera drew. It invalidates the pixels its particles cover, and those they
// covered the frame before, so a frame without live particles repaints nothing for it.
class ParticleSystem : public Behaviour {
public:
    ParticleSystem();
    ~ParticleSystem() override;

    // The cycle in seconds (at least a millisecond) and whether it repeats.
    float duration() const { return m_duration; }
    void SetDuration(float seconds);
    bool loop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    // Plays from the start every time the system is enabled.
    bool playOnAwake() const { return m_playOnAwake; }
    void SetPlayOnAwake(bool v) { m_playOnAwake = v; }
    // At most kParticleLimit, so a template cannot ask for more memory than an effect could use.
    int maxParticles() const { return m_maxParticles; }
    void SetMaxParticles(int n);
    static constexpr int kParticleLimit = 100000;

    ParticleRange startLifetime() const { return m_startLifetime; }
    void SetStartLifetime(ParticleRange r) { m_startLifetime = r; }
    ParticleRange startSpeed() const { return m_startSpeed; }
    void SetStartSpeed(ParticleRange r) { m_startSpeed = r; }
    ParticleRange startSize() const { return m_startSize; }
    void SetStartSize(ParticleRange r) { m_startSize = r; }
    Color startColor() const { return m_startColor; }
    void SetStartColor(Color c) { m_startColor = c; }
    // World units per second squared, y up; [0, -200] pulls down.
    Vector2 gravity() const { return m_gravity; }
    void SetGravity(Vector2 g) { m_gravity = g; }

    // Particles per second, emitted evenly over the cycle.
    float rateOverTime() const { return m_rate; }
    void SetRateOverTime(float rate);
    const std::vector<ParticleBurst>& bursts() const { return m_bursts; }
    void SetBursts(std::vector<ParticleBurst> bursts) { m_bursts = std::move(bursts); }

    // The direction particles leave in (degrees, 0 along +x, 90 up), the width of the cone around
    // it (degrees, 360 all round), and the radius of the disc they start in.
    float angle() const { return m_angle; }
    void SetAngle(float degrees) { m_angle = degrees; }
    float spread() const { return m_spread; }
    void SetSpread(float degrees) { m_spread = degrees; }
    float radius() const { return m_radius; }
    void SetRadius(float r) { m_radius = r; }

    ParticleSizeCurve sizeOverLifetime() const { return m_sizeCurve; }
    void SetSizeOverLifetime(ParticleSizeCurve c) { m_sizeCurve = c; }
    ParticleColorCurve colorOverLifetime() const { return m_colorCurve; }
    void SetColorOverLifetime(ParticleColorCurve c) { m_colorCurve = c; }

    // What each particle shows: the sprite when set, else the texture, else a soft round dot.
    const std::shared_ptr<Sprite>& sprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<Sprite> s) { m_sprite = std::move(s); }
    const std::shared_ptr<Texture2D>& texture() const { return m_texture; }
    void SetTexture(std::shared_ptr<Texture2D> t) { m_texture = std::move(t); }

    // A fixed seed makes every play the same; without one each play draws a seed from Random.
    bool useAutoRandomSeed() const { return m_autoSeed; }
    void SetUseAutoRandomSeed(bool v) { m_autoSeed = v; }
    std::uint32_t randomSeed() const { return m_seed; }
    // Also turns the automatic seed off.
    void SetRandomSeed(std::uint32_t seed);

    const Ref<Camera>& targetCamera() const { return m_camera; }
    void SetTargetCamera(Ref<Camera> camera) { m_camera = std::move(camera); }

    // Starts the cycle from its beginning; playing already, it goes on.
    void Play();
    // Ends emission; the particles out live their lives.
    void Stop();
    // Removes every particle; emission goes on when playing.
    void Clear();
    // Emits `count` particles now, playing or not.
    void Emit(int count);
    // Emitting, or a finished cycle whose particles are still alive.
    bool isPlaying() const { return m_playing; }
    bool isEmitting() const { return m_emitting; }
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    // Seconds into the current cycle.
    float time() const { return m_time; }

    // Advances the particles by `dt` seconds (the frame update does it with the frame's delta).
    void Simulate(float dt);

    // Sprites and textures named in templates are found through these, set by whoever keeps the
    // game's named assets; without them a name logs an error and the dot is drawn.
    using SpriteFinder = std::function<std::shared_ptr<Sprite>(std::string_view)>;
    using TextureFinder = std::function<std::shared_ptr<Texture2D>(std::string_view)>;
    static void SetAssetFinders(SpriteFinder sprites, TextureFinder textures);

    // In templates: "duration", "loop", "playOnAwake", "maxParticles", "startLifetime", "startSpeed",
    // "startSize" (a number or [min, max]), "startColor", "gravity", "rateOverTime", "bursts"
    // ([{"time", "count"}]), "angle", "spread", "radius", "sizeOverLifetime" ({"start", "end"}),
    // "colorOverLifetime" ({"start", "end"}), "sprite" ("atlas/sprite"), "texture" (a registered
    // name), "randomSeed", "targetCamera" (a reference).
    static void Fields(FieldTable<ParticleSystem>& f);

    // Enabled systems on active objects, in the order they were enabled.
    static std::vector<ParticleSystem*> allSystems();

    // For the frame renderer. Before any camera draws: marks where the particles were and are in
    // `target` (null: drawn nowhere this frame) and remembers it.
    void InvalidateFor(RenderTexture* target);
    // After its camera drew: the particles over it.
    void Draw(Painter& painter) const;
    // Pixels that systems left (disabled, destroyed, moved to another target) and that must be
    // repainted: each with the id of the texture they were in. Taking them empties the list.
    struct Leftover {
        std::uint64_t targetId;
        PixelRect rect;
    };
    static std::vector<Leftover> TakeLeftovers();

    // The dot drawn without a sprite or texture: white, its alpha falling off towards the rim.
    static std::shared_ptr<Texture2D> DefaultTexture();

    void Update() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Particle {
        Vector2 position, velocity;
        float age = 0, lifetime = 1, size = 1;
        Color color;
    };
    float Uniform();
    float Between(ParticleRange r);
    void EmitOne();
    void Emission(float from, float to);
    void Forget();
    PixelRect Bounds(int targetHeight) const;

    float m_duration = 5;
    bool m_loop = true;
    bool m_playOnAwake = true;
    int m_maxParticles = 1000;
    ParticleRange m_startLifetime{5, 5};
    ParticleRange m_startSpeed{5, 5};
    ParticleRange m_startSize{1, 1};
    Color m_startColor = Color::white();
    Vector2 m_gravity;
    float m_rate = 10;
    std::vector<ParticleBurst> m_bursts;
    float m_angle = 90, m_spread = 50, m_radius = 0;
    ParticleSizeCurve m_sizeCurve;
    ParticleColorCurve m_colorCurve;
    std::shared_ptr<Sprite> m_sprite;
    std::shared_ptr<Texture2D> m_texture;
    bool m_autoSeed = true;
    std::uint32_t m_seed = 0;
    Ref<Camera> m_camera;

    bool m_playing = false, m_emitting = false;
    float m_time = 0;
    float m_pending = 0;  // the fraction of a particle the rate has owed so far
    std::uint64_t m_state = 0;
    std::vector<Particle> m_particles;
    std::uint64_t m_enableOrder = 0;

    // Where the particles were last marked, so the next frame repaints that place.
    std::uint64_t m_drawnTarget = 0;
    PixelRect m_drawn;
};

}  // namespace Engine
