#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"

namespace Engine {
class FrameRenderer;
class RawImage;
class Text;
class Texture2D;
}  // namespace Engine

// A small overlay for developers, drawn with the interface toolkit over everything: the frame times of
// the last few seconds as a graph, the Lua heap, how much of the screen the renderer redrew, and the
// connection with its bytes per protocol (the traffic statistics are switched on while it is open).
// F3 shows and hides it in a window. With a JSON file it also writes one line of the same figures per
// second, shown or not, so a CI run can plot a game's frame times.
class StatsOverlay : public Engine::Behaviour {
public:
    static constexpr int kSamples = 180;  // six seconds at the target rate
    static constexpr float kRefreshSeconds = 0.25f;

    struct Figures {
        double seconds = 0;  // since the overlay started
        int frames = 0;      // in the second measured
        double fps = 0;
        double frameMsAvg = 0;
        double frameMsMax = 0;
        double luaKB = 0;
        double residentKB = 0;      // the process's resident memory
        double redrawnPercent = 0;  // of the screen, averaged over the frames measured
        bool connected = false;
        std::vector<std::pair<std::string, int64_t>> sent;
        std::vector<std::pair<std::string, int64_t>> received;
    };

    // The renderer whose redrawn area is measured (none: 0 %).
    void SetFrame(Engine::FrameRenderer* frame) { m_frame = frame; }
    void SetVisible(bool visible);
    bool visible() const { return m_visible; }
    // Appends one JSON line per second to the file; throws std::runtime_error when it cannot be opened.
    void WriteJsonTo(const std::string& path);

    // The figures of the frames since the last line (or the last refresh).
    Figures Measure(bool reset);
    static std::string JsonLine(const Figures& f);

    void Update() override;
    void OnDestroy() override;

private:
    void Build();
    void Refresh();
    void KeepCounting(bool on);

    Engine::FrameRenderer* m_frame = nullptr;
    bool m_visible = false;
    bool m_counting = false;
    bool m_wasCounting = false;
    std::deque<float> m_frameMs;
    // Since the last JSON line / the last refresh.
    struct Window {
        int frames = 0;
        double msSum = 0;
        double msMax = 0;
        double redrawnSum = 0;
    } m_line, m_shown;
    double m_lastUpdate = 0;  // steady clock seconds: frame time is measured between updates
    double m_seconds = 0;
    double m_sinceLine = 0;
    double m_sinceRefresh = 0;
    std::unique_ptr<std::ofstream> m_json;
    Engine::GameObject* m_root = nullptr;
    Engine::Text* m_text = nullptr;
    Engine::RawImage* m_graph = nullptr;
    std::shared_ptr<Engine::Texture2D> m_graphTexture;
};
