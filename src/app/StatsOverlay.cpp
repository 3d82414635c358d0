/*
 * Gathers frame times, memory, redrawn area and network bytes, and gives them out in two ways: a
 * panel that F3 shows and hides, and a file of JSON lines, about one per second of frame time.
 * Update adds frames to two windows, m_line for the file and m_shown for the panel, so that either
 * can be emptied without disturbing the other. Measure turns one window into figures for JsonLine
 * or Refresh. Network counting is switched on when either output needs it.
 */
#include "app/StatsOverlay.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "luahost/LuaManager.h"
#include "net/ClientNet.h"
#include "net/NetDataAnalysis.h"

namespace {

constexpr int kWidth = 380;
constexpr int kGraphHeight = 60;
constexpr float kGraphMs = 50.0f;  // the graph's top

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The second number of statm is the resident size in pages: 25600 pages of 4096 bytes give 102400
// KB. An unreadable file gives 0.
double ResidentKB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

double LuaKB() {
    Hollin::LuaManager* host = Hollin::LuaManager::IfMade();
    Engine::Lua::LuaState* lua = host ? host->GetState() : nullptr;
    if (!lua) return 0;
    return lua->MemoryKilobytes();
}

// Anchors and pivot all sit at the parent's top left corner, so position is the offset from there
// and a negative y goes down. go must carry a RectTransform, as objects from CreateWithRect do.
Engine::RectTransform* Place(Engine::GameObject* go, Engine::Vector2 position, Engine::Vector2 size) {
    auto* rect = dynamic_cast<Engine::RectTransform*>(go->transform());
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
    rect->SetAnchoredPosition(position);
    rect->SetSizeDelta(size);
    return rect;
}

// A unit is kept up to ten of the next one: 10239 is "10239 B", 10240 is "10.0 KB", and 5 MB still
// reads "5120.0 KB".
std::string Bytes(int64_t n) {
    if (n < 10 * 1024) return fmt::format("{0} B", n);
    if (n < 10 * 1024 * 1024) return fmt::format("{0:.1f} KB", n / 1024.0);
    return fmt::format("{0:.1f} MB", n / (1024.0 * 1024.0));
}

}  // namespace

void StatsOverlay::SetVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    // The panel's objects are made on the first showing only; later calls just switch them on and
    // off.
    if (visible && !m_root) Build();
    if (m_root) m_root->SetActive(visible);
    KeepCounting(m_visible || m_json);
    if (visible) Refresh();
}

void StatsOverlay::KeepCounting(bool on) {
    // Without this return a second request would read back the switch this overlay turned on
    // itself, and m_wasCounting would lose the state to restore.
    if (on == m_counting) return;
    if (on) m_wasCounting = NetDataAnalysis::GetOpenAnalysis();
    m_counting = on;
    NetDataAnalysis::SetOpenNetAnalysis(on || m_wasCounting);
}

void StatsOverlay::WriteJsonTo(const std::string& path) {
    // Opened in a local first, so that a failure throws before m_json or the counting changes.
    auto out = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!*out) throw std::runtime_error("cannot write the statistics file " + path);
    m_json = std::move(out);
    KeepCounting(true);
}

StatsOverlay::Figures StatsOverlay::Measure(bool reset) {
    // With reset the file's window is read and emptied at the end; otherwise the panel's is read
    // and Refresh empties it. Frames of 10, 20 and 30 ms give an average of 20, a maximum of 30
    // and 50 fps.
    Window& w = reset ? m_line : m_shown;
    Figures f;
    f.seconds = m_seconds;
    f.frames = w.frames;
    if (w.frames > 0) {
        f.frameMsAvg = w.msSum / w.frames;
        f.frameMsMax = w.msMax;
        f.fps = f.frameMsAvg > 0 ? 1000.0 / f.frameMsAvg : 0;
        f.redrawnPercent = 100.0 * w.redrawnSum / w.frames;
    }
    f.luaKB = LuaKB();
    f.residentKB = ResidentKB();
    // Only a connection that exists is asked: the last figures are taken while the scene is torn down.
    ClientNet* net = ClientNet::IfMade();
    f.connected = net && net->isConnect();
    NetDataAnalysis::Counts counts = NetDataAnalysis::GetInstance().Snapshot();
    f.sent = std::move(counts.sent);
    f.received = std::move(counts.received);
    if (reset) w = {};
    return f;
}

std::string StatsOverlay::JsonLine(const Figures& f) {
    nlohmann::ordered_json line;
    auto rounded = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    line["t"] = rounded(f.seconds);
    line["frames"] = f.frames;
    line["fps"] = rounded(f.fps);
    line["frame_ms_avg"] = rounded(f.frameMsAvg);
    line["frame_ms_max"] = rounded(f.frameMsMax);
    line["lua_kb"] = rounded(f.luaKB);
    line["rss_kb"] = rounded(f.residentKB);
    line["redrawn_pct"] = rounded(f.redrawnPercent);
    line["connected"] = f.connected;
    // Set to an empty object first, so the key is written as {} even when nothing was sent.
    line["sent"] = nlohmann::ordered_json::object();
    for (const auto& [proto, n] : f.sent)
        line["sent"][proto] = n;
    line["received"] = nlohmann::ordered_json::object();
    for (const auto& [proto, n] : f.received)
        line["received"][proto] = n;
    return line.dump();
}

void StatsOverlay::Update() {
    const double now = Now();
    // The first call has no earlier time to measure from, so it adds nothing to the windows or the
    // graph.
    const bool first = m_lastUpdate == 0;
    const double ms = first ? 0 : (now - m_lastUpdate) * 1000.0;
    m_lastUpdate = now;
    // Lines and refreshes follow the frame clock (in a run of --frames, a frame is one frame of game
    // time however fast it ran); the frame times are what the frames really took.
    const double step = Engine::Time::unscaledDeltaTime();
    m_seconds += step;

    double redrawn = 0;
    if (m_frame) {
        double area = 0;
        for (const auto& r : m_frame->changedRects())
            area += static_cast<double>(r.width) * r.height;
        const double screen = static_cast<double>(m_frame->screen().width()) * m_frame->screen().height();
        // The areas are simply added up, so overlapping rectangles count twice; the cap keeps the
        // share at 1 or below.
        redrawn = screen > 0 ? std::min(1.0, area / screen) : 0;
    }
    for (Window* w : {&m_line, &m_shown}) {
        if (first) break;
        ++w->frames;
        w->msSum += ms;
        w->msMax = std::max(w->msMax, ms);
        w->redrawnSum += redrawn;
    }
    if (!first) m_frameMs.push_back(static_cast<float>(ms));
    if (m_frameMs.size() > kSamples) m_frameMs.pop_front();

    if (Engine::Input::GetKeyDown(Engine::KeyCode::F3)) SetVisible(!m_visible);

    m_sinceLine += step;
    // The excess over a second is dropped, not carried over: with steps of 0.4 s a line is written
    // every 1.2 s.
    if (m_json && m_sinceLine >= 1.0) {
        m_sinceLine = 0;
        *m_json << JsonLine(Measure(true)) << '\n';
        // Flushed line by line, so the file can be followed during the run and keeps its lines if
        // the process dies.
        m_json->flush();
    }
    m_sinceRefresh += step;
    if (m_visible && m_sinceRefresh >= kRefreshSeconds) Refresh();
}

void StatsOverlay::Build() {
    // An overlay canvas of its own above every other, in screen pixels.
    m_root = Engine::GameObject::CreateWithRect("StatsOverlay");
    m_root->AddComponent<Engine::Canvas>()->SetSortingOrder(32000);
    auto* panel = Engine::GameObject::CreateWithRect("Panel");
    panel->transform()->SetParent(m_root->transform(), false);
    // The 170 units of height hold the graph from 10 to 70 and the text from 76 to 166. Raycasts
    // are off on all three graphics, so the panel does not take clicks meant for the game.
    Place(panel, {8, -8}, {kWidth, 170});
    auto* back = panel->AddComponent<Engine::Image>();
    back->SetColor({0.0f, 0.0f, 0.0f, 0.72f});
    back->SetRaycastTarget(false);

    auto* graph = Engine::GameObject::CreateWithRect("FrameTimes");
    graph->transform()->SetParent(panel->transform(), false);
    Place(graph, {10, -10}, {kWidth - 20, kGraphHeight});
    m_graph = graph->AddComponent<Engine::RawImage>();
    m_graph->SetRaycastTarget(false);
    m_graphTexture = std::make_shared<Engine::Texture2D>(kSamples, kGraphHeight);
    m_graph->SetTexture(m_graphTexture);

    auto* label = Engine::GameObject::CreateWithRect("Figures");
    label->transform()->SetParent(panel->transform(), false);
    Place(label, {10, -10 - kGraphHeight - 6}, {kWidth - 20, 90});
    m_text = label->AddComponent<Engine::Text>();
    m_text->SetFontSize(14);
    m_text->SetColor({1, 1, 1, 1});
    m_text->SetRaycastTarget(false);
}

void StatsOverlay::Refresh() {
    m_sinceRefresh = 0;
    if (!m_root) return;
    const Figures f = Measure(false);
    m_shown = {};
    // Bars of the recent frame times, newest at the right; the line marks one frame at 30 fps.
    m_graphTexture->Fill({40, 40, 40, 160});
    // Until kSamples frames are stored the bars start further right, which keeps the newest in the
    // last column.
    const int offset = kSamples - static_cast<int>(m_frameMs.size());
    for (int i = 0; i < static_cast<int>(m_frameMs.size()); ++i) {
        const float ms = m_frameMs[static_cast<size_t>(i)];
        // At 50 ms for 60 rows, 25 ms is 30 rows high. Longer frames stop at the full height, and
        // the shortest still show one row.
        const int h = std::clamp(static_cast<int>(ms / kGraphMs * kGraphHeight), 1, kGraphHeight);
        const Engine::Color32 c =
            ms > 34 ? Engine::Color32{235, 80, 60, 255} : Engine::Color32{90, 210, 110, 255};
        for (int y = 0; y < h; ++y)
            m_graphTexture->SetPixel(offset + i, kGraphHeight - 1 - y, c);
    }
    // 33.3 ms comes to 39 rows after truncation, so the line is drawn in row 20, counted the same
    // way as the bars. Each second pixel is left out, which makes it dotted.
    const int line = kGraphHeight - 1 - static_cast<int>(33.3f / kGraphMs * kGraphHeight);
    for (int x = 0; x < kSamples; x += 2)
        m_graphTexture->SetPixel(x, line, {255, 255, 255, 200});
    // The texture object stays the same and only its pixels changed, so the graphic is marked for
    // redrawing by hand.
    m_graph->SetVerticesDirty();

    int64_t up = 0, down = 0;
    for (const auto& [p, n] : f.sent)
        up += n;
    for (const auto& [p, n] : f.received)
        down += n;
    std::string protocols;
    for (const auto& [p, n] : f.sent) {
        // The length is checked before an entry is added, so the list ends with a whole entry and
        // may run a little past 60 characters.
        if (protocols.size() > 60) break;
        protocols += fmt::format("{0}{1} {2}", protocols.empty() ? "" : ", ", p, Bytes(n));
    }
    // The resident size is the last argument, number 9, though it appears in the second line of
    // the text.
    m_text->SetText(
        fmt::format("frame {0:.1f} ms (max {1:.1f}), {2:.0f} fps\nLua {3:.0f} KB, resident {9:.1f} "
                    "MB\nredrawn {4:.1f} % of the screen\n"
                    "server {5}: sent {6}, received {7}\n{8}",
                    f.frameMsAvg, f.frameMsMax, f.fps, f.luaKB, f.redrawnPercent,
                    f.connected ? "connected" : "not connected", Bytes(up), Bytes(down), protocols,
                    f.residentKB / 1024.0));
}

void StatsOverlay::OnDestroy() {
    KeepCounting(false);
    // The last line covers the part of a second since the previous one, and is left out if no
    // frame fell into it.
    if (m_json && m_line.frames > 0) *m_json << JsonLine(Measure(true)) << '\n';
    if (m_json) m_json->flush();
    if (m_root) Engine::Object::Destroy(m_root);
}
