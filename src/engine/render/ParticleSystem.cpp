/*
 * Simulates particles and draws them as small tinted quads. Update feeds the frame time to
 * Simulate, which ages and moves the live particles and then walks the emission clock, adding new
 * ones through Emission, Emit and EmitOne. InvalidateFor marks the old and new area of a system on
 * its target and has to come before Draw, because a painter limited to the dirty region skips the
 * rest. The lists of enabled systems and of leftover areas, the enable counter and the asset
 * finders are shared by all systems.
 */
#include "engine/render/ParticleSystem.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/detail/TextureImage.h"

namespace Engine {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// A step that spans more cycles than this (a stalled clock) emits only the last ones.
constexpr int kMaxCyclesPerStep = 64;
// Leftover rectangles are few (one per system that goes away); merging keeps a world without a
// renderer from piling them up.
constexpr std::size_t kMaxLeftovers = 256;

// Holds plain pointers without owning them: OnEnable adds a system, and OnDisable and the
// destructor take it out. Being a local static, the list exists as soon as something first asks
// for it.
std::vector<ParticleSystem*>& Enabled() {
    static std::vector<ParticleSystem*> systems;
    return systems;
}

std::uint64_t& EnableCounter() {
    static std::uint64_t counter = 0;
    return counter;
}

// Areas that still show particles no system will erase. They name the target by id and not by
// pointer, so an entry can wait here without keeping the target alive.
std::vector<ParticleSystem::Leftover>& Leftovers() {
    static std::vector<ParticleSystem::Leftover> list;
    return list;
}

struct Finders {
    ParticleSystem::SpriteFinder sprites;
    ParticleSystem::TextureFinder textures;
};

Finders& AssetFinders() {
    static Finders finders;
    return finders;
}

// Id 0 stands for no target. Once the list is full, the rectangle is merged into the first entry
// of the same target as their common bounding box: {0, 0, 10, 10} and {20, 5, 10, 10} become {0,
// 0, 30, 15}. A target without an entry is still appended, so that no area is lost.
void AddLeftover(std::uint64_t targetId, const PixelRect& rect) {
    if (targetId == 0 || rect.empty()) return;
    auto& list = Leftovers();
    if (list.size() >= kMaxLeftovers) {
        for (auto& l : list) {
            if (l.targetId != targetId) continue;
            const int x = std::min(l.rect.x, rect.x), y = std::min(l.rect.y, rect.y);
            const int r = std::max(l.rect.right(), rect.right()),
                      b = std::max(l.rect.bottom(), rect.bottom());
            l.rect = {x, y, r - x, b - y};
            return;
        }
    }
    list.push_back({targetId, rect});
}

Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Times(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

float Finite(float v, float fallback = 0) {
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

// A single number 5 gives the constant range {5, 5}. The order of a pair is not checked, since
// Between works either way: [5, 2] runs from 5 down towards 2.
ParticleRange FieldCodec<ParticleRange>::Read(const nlohmann::json& v, FieldReader& r) {
    if (v.is_number()) {
        const float f = FieldCodec<float>::Read(v, r);
        return {f, f};
    }
    if (!v.is_array() || v.size() != 2) r.Expected("a number or [min, max]", v);
    ParticleRange out;
    {
        FieldReader::Scope scope(r, std::size_t{0});
        out.min = FieldCodec<float>::Read(v[0], r);
    }
    {
        FieldReader::Scope scope(r, std::size_t{1});
        out.max = FieldCodec<float>::Read(v[1], r);
    }
    return out;
}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() {
    std::erase(Enabled(), this);
}

void ParticleSystem::SetDuration(float seconds) {
    // The lower limit keeps Simulate going: a cycle of length 0 would use up no time, and its loop
    // would not end. Limiting m_time as well keeps the rest of the cycle from becoming negative.
    m_duration = std::isfinite(seconds) ? std::max(seconds, 0.001f) : 0.001f;
    m_time = std::min(m_time, m_duration);
}

// New particles are appended, so lowering the limit drops the youngest ones and keeps the oldest.
void ParticleSystem::SetMaxParticles(int n) {
    m_maxParticles = std::clamp(n, 0, kParticleLimit);
    if (m_particles.size() > static_cast<std::size_t>(m_maxParticles))
        m_particles.resize(static_cast<std::size_t>(m_maxParticles));
}

void ParticleSystem::SetRateOverTime(float rate) {
    m_rate = std::isfinite(rate) ? std::max(0.0f, rate) : 0.0f;
}

// Takes effect at the next Play that really starts, because the generator state is set there.
void ParticleSystem::SetRandomSeed(std::uint32_t seed) {
    m_seed = seed;
    m_autoSeed = false;
}

void ParticleSystem::SetAssetFinders(SpriteFinder sprites, TextureFinder textures) {
    AssetFinders() = {std::move(sprites), std::move(textures)};
}

void ParticleSystem::Play() {
    if (m_playing && m_emitting) return;
    // A fixed seed repeats the same effect on each start. One is added to the seed because 0 would
    // otherwise give state 0, where the xorshift generator stays for good.
    const std::uint32_t seed = m_autoSeed ? static_cast<std::uint32_t>(Random::Range(1, 0x7fffffff)) : m_seed;
    // splitmix of the seed, so neighbouring seeds start far apart.
    m_state = 0x9e3779b97f4a7c15ull * (static_cast<std::uint64_t>(seed) + 1);
    m_playing = true;
    m_emitting = true;
    m_time = 0;
    m_pending = 0;
}

// Live particles stay. Simulate does not look at m_playing when it ages and moves them, so they
// fade out by themselves.
void ParticleSystem::Stop() {
    m_emitting = false;
    m_playing = false;
}

void ParticleSystem::Clear() {
    m_particles.clear();
    if (!m_emitting) m_playing = false;
}

void ParticleSystem::Emit(int count) {
    // A full system or a negative count makes the loop below run zero times. The playing flags are
    // not consulted, so a caller can emit by hand without Play.
    count = std::min(count, m_maxParticles - static_cast<int>(m_particles.size()));
    for (int i = 0; i < count; ++i)
        EmitOne();
}

float ParticleSystem::Uniform() {
    // xorshift64*: the upper 24 bits make a float in [0, 1).
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const std::uint64_t r = m_state * 0x2545f4914f6cdd1dull;
    // The shift leaves 24 bits, which a float holds exactly, and the divisor is 2^24. The largest
    // result is 16777215 / 16777216, so rounding cannot produce 1.
    return static_cast<float>(r >> 40) * (1.0f / 16777216.0f);
}

// Uses up one random number even when min equals max, so changing a range to a constant does not
// shift the numbers drawn after it.
float ParticleSystem::Between(ParticleRange r) {
    return r.min + (r.max - r.min) * Uniform();
}

// Creates one particle from the current settings and transform. The order of the random draws is
// part of what a seed means: adding, removing or swapping one changes the look of effects with a
// fixed seed.
void ParticleSystem::EmitOne() {
    if (m_particles.size() >= static_cast<std::size_t>(m_maxParticles)) return;
    // Covers particles emitted before the first Play, when no seed has been set; Uniform would
    // return 0 forever from a zero state.
    if (m_state == 0) m_state = 0x9e3779b97f4a7c15ull;
    const float scale = std::abs(Finite(transform()->lossyScale().x, 1));
    Particle p;
    // The position is taken once in world space, so particles already flying do not follow a
    // transform that moves later.
    p.position = transform()->position().xy();
    // A random number of 0.25 gives half the radius, and the inner half of a disc is a quarter of
    // its area, so the points come out evenly spread.
    if (m_radius > 0) {
        // Uniform over the disc: the square root spreads the radii evenly by area.
        const float r = Finite(m_radius) * scale * std::sqrt(Uniform());
        const float a = 2 * kPi * Uniform();
        p.position = p.position + Vector2{r * std::cos(a), r * std::sin(a)};
    }
    // The spread is centred on the angle: 90 with a spread of 30 gives 75 up to 105 degrees,
    // counted from the x axis with y up.
    const float direction = (Finite(m_angle) + (Uniform() - 0.5f) * Finite(m_spread)) * kPi / 180;
    const float speed = Finite(Between(m_startSpeed)) * scale;
    p.velocity = {speed * std::cos(direction), speed * std::sin(direction)};
    p.lifetime = Finite(Between(m_startLifetime));
    p.size = std::max(0.0f, Finite(Between(m_startSize)) * scale);
    p.color = m_startColor;
    // Bounds and Draw divide by the lifetime, so a particle without a positive one must not enter
    // the list.
    if (!(p.lifetime > 0)) return;
    m_particles.push_back(p);
}

// Emits for the stretch [from, to) of one cycle. The fraction of a particle is carried over in
// m_pending: at 10 per second, steps of 0.05 give 0.5 and then 1, so every second step emits one.
void ParticleSystem::Emission(float from, float to) {
    m_pending += m_rate * (to - from);
    // A hair of slack, so a rate and a step that should make whole particles do despite rounding.
    const float whole = std::floor(m_pending + 1e-4f);
    if (whole >= 1) {
        m_pending -= whole;
        Emit(static_cast<int>(std::min(whole, static_cast<float>(kParticleLimit))));
    }
    // The half-open test fires a burst once when two steps meet at its time. As `to` does not go
    // past the duration, a burst set at or after the duration does not fire.
    for (const ParticleBurst& b : m_bursts) {
        if (b.time >= from && b.time < to) Emit(b.count);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    // Ageing and moving come before emission, so a new particle keeps its start position and an
    // age of 0 until the next step.
    std::erase_if(m_particles, [dt](Particle& p) {
        p.age += dt;
        return p.age >= p.lifetime;
    });
    for (Particle& p : m_particles) {
        // Velocity is updated first and the new value moves the particle. From rest, gravity of
        // -10 and a step of 0.1 give a velocity of -1 and a move of -0.1.
        p.velocity = p.velocity + m_gravity * dt;
        p.position = p.position + p.velocity * dt;
    }
    float remaining = dt;
    // Drops whole cycles only, so the position within the cycle is kept. With a duration of 1, a
    // step of 100.25 becomes 63.25.
    if (m_emitting && m_loop && remaining > kMaxCyclesPerStep * m_duration)
        remaining = std::fmod(remaining, m_duration) + (kMaxCyclesPerStep - 1) * m_duration;
    // Splits the step at the cycle ends. With a duration of 1, a time of 0.75 and a step of 0.5,
    // it emits for 0.75 to 1 and then for 0 to 0.25. A system that does not loop stops emitting at
    // its first end.
    while (m_emitting && remaining > 0) {
        const float left = m_duration - m_time;
        if (remaining < left) {
            Emission(m_time, m_time + remaining);
            m_time += remaining;
            break;
        }
        // The end of the cycle is set exactly, so the loop always makes progress.
        Emission(m_time, m_duration);
        remaining -= left;
        if (m_loop) {
            m_time = 0;
        } else {
            m_time = m_duration;
            m_emitting = false;
        }
    }
    if (!m_emitting && m_particles.empty()) m_playing = false;
}

void ParticleSystem::Update() {
    Simulate(Time::deltaTime());
}

void ParticleSystem::OnEnable() {
    m_enableOrder = ++EnableCounter();
    auto& list = Enabled();
    // Enabling twice must not list a system twice, or it would be drawn twice. It does get a new
    // order number, which is why allSystems sorts.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    if (m_playOnAwake) {
        // Play returns early while both flags are set, so they are cleared to force a fresh start.
        m_playing = m_emitting = false;
        Play();
    }
}

void ParticleSystem::OnDisable() {
    std::erase(Enabled(), this);
    // Inactive effects come back fresh, the way a cached effect is played again.
    m_particles.clear();
    m_playing = m_emitting = false;
    Forget();
}

void ParticleSystem::Forget() {
    // The old area has to be handed over before the fields are reset, or the last picture of the
    // particles would remain on the target.
    AddLeftover(m_drawnTarget, m_drawn);
    m_drawnTarget = 0;
    m_drawn = {};
}

std::vector<ParticleSystem*> ParticleSystem::allSystems() {
    std::vector<ParticleSystem*> out = Enabled();
    std::stable_sort(out.begin(), out.end(), [](const ParticleSystem* a, const ParticleSystem* b) {
        return a->m_enableOrder < b->m_enableOrder;
    });
    return out;
}

// Moves the list out and leaves an empty one, so each leftover is handed out once and the caller
// has to act on it.
std::vector<ParticleSystem::Leftover> ParticleSystem::TakeLeftovers() {
    return std::exchange(Leftovers(), {});
}

// Box around all visible particles in target pixels, with y flipped to run down. The size formula
// must stay the same as in Draw, otherwise pixels could be painted outside the area that was
// invalidated.
PixelRect ParticleSystem::Bounds(int targetHeight) const {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const Particle& p : m_particles) {
        const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        const float half = p.size * (m_sizeCurve.start + (m_sizeCurve.end - m_sizeCurve.start) * t) / 2;
        if (!(half > 0) || !std::isfinite(half) || !std::isfinite(p.position.x) ||
            !std::isfinite(p.position.y))
            continue;
        const float x = p.position.x, y = static_cast<float>(targetHeight) - p.position.y;
        // The first visible particle sets the box. Starting from the zeros would stretch it to the
        // target's corner.
        if (!any) {
            minX = x - half, maxX = x + half, minY = y - half, maxY = y + half;
            any = true;
        } else {
            minX = std::min(minX, x - half), maxX = std::max(maxX, x + half);
            minY = std::min(minY, y - half), maxY = std::max(maxY, y + half);
        }
    }
    if (!any) return {};
    // A pixel of margin on every side covers the rounding of each particle's own rectangle.
    const PixelRect r = PixelRect::FromRect({minX, minY, maxX - minX, maxY - minY});
    return {r.x - 1, r.y - 1, r.width + 2, r.height + 2};
}

void ParticleSystem::InvalidateFor(RenderTexture* target) {
    const PixelRect now =
        target ? Bounds(target->height()).Intersect({0, 0, target->width(), target->height()}) : PixelRect{};
    // On the same target the old area is repainted directly, which erases the particles that moved
    // on. After a change of target, or with none, it becomes a leftover instead. Both must happen
    // before m_drawn is overwritten below.
    if (target && target->id() == m_drawnTarget) {
        target->Invalidate(m_drawn);
    } else {
        AddLeftover(m_drawnTarget, m_drawn);
    }
    if (target && !now.empty()) target->Invalidate(now);
    m_drawnTarget = target && !now.empty() ? target->id() : 0;
    m_drawn = now;
}

void ParticleSystem::Draw(Painter& painter) const {
    if (m_particles.empty()) return;
    const float height = static_cast<float>(painter.target().height());
    // A sprite takes precedence over the texture, and the built-in dot is used when neither is
    // set. The local pointer keeps the texture alive while drawing.
    const std::shared_ptr<Texture2D> shown = m_texture ? m_texture : DefaultTexture();
    const Texture2D& texture = *shown;
    const Rect whole{0, 0, float(texture.width()), float(texture.height())};
    for (const Particle& p : m_particles) {
        const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        const float size = p.size * (m_sizeCurve.start + (m_sizeCurve.end - m_sizeCurve.start) * t);
        const Color tint = Times(p.color, Lerp(m_colorCurve.start, m_colorCurve.end, t));
        if (!(size > 0) || !(tint.a > 0)) continue;
        // Particle y runs up and target y down. On a target 600 high, a particle of size 20 at
        // (100, 50) gets the rectangle {90, 540, 20, 20}.
        const Rect dest{p.position.x - size / 2, height - p.position.y - size / 2, size, size};
        if (!painter.Touches(dest)) continue;
        if (m_sprite) {
            painter.DrawSprite(*m_sprite, dest, tint);
        } else {
            painter.DrawTexture(texture, whole, dest, tint);
        }
    }
}

// Built on the first call and then shared by all systems. White lets the tint alone decide the
// colour; the alpha falls from 1 in the centre to 0.6 at 0.45 of the radius and to 0 at the rim.
std::shared_ptr<Texture2D> ParticleSystem::DefaultTexture() {
    static const std::shared_ptr<Texture2D> dot = [] {
        constexpr int kSize = 32;
        auto t = std::make_shared<Texture2D>(kSize, kSize);
        t->SetName("particle dot");
        const pixman_point_fixed_t centre{pixman_int_to_fixed(kSize / 2), pixman_int_to_fixed(kSize / 2)};
        const pixman_gradient_stop_t stops[3] = {
            {pixman_double_to_fixed(0.0), {0xffff, 0xffff, 0xffff, 0xffff}},
            {pixman_double_to_fixed(0.45), {0xffff, 0xffff, 0xffff, 0x9999}},
            {pixman_double_to_fixed(1.0), {0xffff, 0xffff, 0xffff, 0x0000}},
        };
        pixman_image_t* g = pixman_image_create_radial_gradient(&centre, &centre, 0,
                                                                pixman_int_to_fixed(kSize / 2), stops, 3);
        if (g) {
            pixman_image_set_repeat(g, PIXMAN_REPEAT_PAD);
            pixman_image_composite32(PIXMAN_OP_SRC, g, nullptr, detail::TextureImage::Of(*t), 0, 0, 0, 0, 0,
                                     0, kSize, kSize);
            pixman_image_unref(g);
        }
        // The pixels were written through the pixman image and not by a texture method, so the
        // change has to be announced.
        t->MarkChanged();
        return t;
    }();
    return dot;
}

// Binds the names in the data to the setters, so loaded values pass the same limits as values set
// from code. Sprites and textures are looked up while the field is read, so SetAssetFinders has to
// be called before. A negative random seed wraps to unsigned: -1 becomes 4294967295.
void ParticleSystem::Fields(FieldTable<ParticleSystem>& f) {
    f.Add("duration", &ParticleSystem::SetDuration)
        .Add("loop", &ParticleSystem::SetLoop)
        .Add("playOnAwake", &ParticleSystem::SetPlayOnAwake)
        .Add("maxParticles", &ParticleSystem::SetMaxParticles)
        .Add("startLifetime", &ParticleSystem::SetStartLifetime)
        .Add("startSpeed", &ParticleSystem::SetStartSpeed)
        .Add("startSize", &ParticleSystem::SetStartSize)
        .Add("startColor", &ParticleSystem::SetStartColor)
        .Add("gravity", &ParticleSystem::SetGravity)
        .Add("rateOverTime", &ParticleSystem::SetRateOverTime)
        .Add("bursts", &ParticleSystem::SetBursts)
        .Add("angle", &ParticleSystem::SetAngle)
        .Add("spread", &ParticleSystem::SetSpread)
        .Add("radius", &ParticleSystem::SetRadius)
        .Add("sizeOverLifetime", &ParticleSystem::SetSizeOverLifetime)
        .Add("colorOverLifetime", &ParticleSystem::SetColorOverLifetime)
        .Add<std::string>("sprite",
                          [](ParticleSystem& p, const std::string& name) {
                              const auto& find = AssetFinders().sprites;
                              // Without a finder, or when it returns null, the sprite is cleared
                              // and drawing falls back to the texture or the dot. Only the absent
                              // finder is logged here.
                              std::shared_ptr<Sprite> s = find ? find(name) : nullptr;
                              if (!find)
                                  Debug::LogError("No sprites are known to particle systems: \"" + name +
                                                  "\" draws the dot");
                              p.SetSprite(std::move(s));
                          })
        .Add<std::string>("texture",
                          [](ParticleSystem& p, const std::string& name) {
                              const auto& find = AssetFinders().textures;
                              std::shared_ptr<Texture2D> t = find ? find(name) : nullptr;
                              if (!find)
                                  Debug::LogError("No textures are known to particle systems: \"" + name +
                                                  "\" draws the dot");
                              p.SetTexture(std::move(t));
                          })
        .Add<int>("randomSeed",
                  [](ParticleSystem& p, int seed) { p.SetRandomSeed(static_cast<std::uint32_t>(seed)); })
        .Add("targetCamera", &ParticleSystem::SetTargetCamera);
}

}  // namespace Engine
