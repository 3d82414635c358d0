/*
 * Keeps a growing text as one string plus the byte ranges of its lines, and draws just the part in
 * view. Append and Clear change the text and its ranges, Prepare has Measure give new lines a top
 * and a height, and Paint searches those tops for the visible lines. They share m_measured: lines
 * below that index are placed for the current width and size, the rest wait for the next Prepare.
 * Cached layouts are keyed by line index, so a change to a line or to the style must drop them.
 */
#include "runtime/LogCatLabel.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Font.h"
#include "engine/render/Painter.h"

LogCatLabel::LogCatLabel() {
    SetRaycastTarget(false);
}

void LogCatLabel::SetStyle(int fontSize, bool wordWrap, Engine::Color color) {
    m_fontSize = Engine::Font::ClampSize(fontSize);
    m_wordWrap = wordWrap;
    // Prepare compares only width and pixel size, so a changed wrap mode would go unnoticed if the
    // measurements were not dropped here.
    m_measured = 0;
    m_cache.clear();
    SetColor(color);
    SetVerticesDirty();
}

void LogCatLabel::Append(std::string_view text) {
    if (text.empty()) return;
    std::size_t begin = m_text.size();
    // The open last line grows: it is measured (and laid out) again.
    if (m_openLine && !m_lines.empty()) {
        begin = m_lines.back().begin;
        m_lines.pop_back();
        // After the pop, m_lines.size() is the index of the removed line, which is its cache key.
        m_cache.erase(m_lines.size());
        m_measured = std::min(m_measured, m_lines.size());
    }
    m_text.append(text);
    // "ab" followed by "c\nd" reopens the line at 0 and yields the ranges {0,3} and {4,5}, the
    // last one open. A final line feed ends the loop without adding an empty line.
    for (std::size_t at = begin; at < m_text.size();) {
        const std::size_t feed = m_text.find('\n', at);
        const std::size_t end = feed == std::string::npos ? m_text.size() : feed;
        m_lines.push_back({at, end});
        at = end + 1;
    }
    m_openLine = m_text.back() != '\n';
    SetVerticesDirty();
}

void LogCatLabel::Clear() {
    m_text.clear();
    m_lines.clear();
    m_cache.clear();
    m_measured = 0;
    m_openLine = false;
    m_scroll = 0;
    m_contentHeight = 0;
    SetVerticesDirty();
}

void LogCatLabel::SetScroll(float pixels) {
    // A NaN would pass through the clamping and spoil every comparison in Paint.
    if (!std::isfinite(pixels)) return;
    pixels = std::max(0.0f, pixels);
    if (pixels == m_scroll) return;
    m_scroll = pixels;
    SetVerticesDirty();
}

float LogCatLabel::ClampedScroll() const {
    // m_scroll keeps the requested value; with 500 pixels of content in a view of 200, a request
    // for 400 is drawn at 300.
    return std::clamp(m_scroll, 0.0f, std::max(0.0f, m_contentHeight - m_viewHeight));
}

Engine::TextSettings LogCatLabel::Settings(float width, int size) const {
    Engine::TextSettings s;
    s.fontSize = size;
    s.color = Engine::Color::white();  // the graphic's colour tints it
    s.richText = false;                // a log line is shown as it was written
    s.horizontalOverflow =
        m_wordWrap ? Engine::HorizontalWrapMode::Wrap : Engine::HorizontalWrapMode::Overflow;
    s.verticalOverflow = Engine::VerticalWrapMode::Overflow;
    s.size = {width, 0};
    return s;
}

void LogCatLabel::Measure(std::size_t from, float width, int size) {
    const Engine::TextSettings settings = Settings(width, size);
    const float blank = Engine::Font::Default()->LineHeight(size);
    // Continues below the last placed line, so every line before `from` must already be measured.
    float top = from == 0 ? 0 : m_lines[from - 1].top + m_lines[from - 1].height;
    for (std::size_t i = from; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        // An empty line is not laid out but still takes one line height.
        float height = blank;
        if (line.end > line.begin) {
            const Engine::TextLayout layout = Engine::TextLayout::Layout(
                std::string_view(m_text).substr(line.begin, line.end - line.begin), settings);
            if (!layout.lines().empty()) height = layout.lines().back().top + layout.lines().back().height;
        }
        line.top = top;
        line.height = height;
        top += height;
    }
    m_measured = m_lines.size();
    m_contentHeight = top;
}

Engine::PixelRect LogCatLabel::Prepare(const Engine::Rect& pixels, float pixelsPerUnit) {
    // A font size of 25 at 1.5 pixels per unit gives 37.5, rounded to 38 before clamping.
    const int size = Engine::Font::ClampSize(static_cast<int>(std::lround(m_fontSize * pixelsPerUnit)));
    if (pixels.width != m_width || size != m_size) {
        m_width = pixels.width;
        m_size = size;
        m_measured = 0;
        m_cache.clear();
    }
    if (m_measured < m_lines.size()) Measure(m_measured, m_width, m_size);
    if (m_lines.empty()) m_contentHeight = 0;
    m_viewHeight = pixels.height;
    // Ink may reach a little past the line boxes, as with any label.
    const float margin = static_cast<float>(size);
    return Engine::PixelRect::FromRect(
        {pixels.x - margin, pixels.y - margin, pixels.width + 2 * margin, pixels.height + 2 * margin});
}

void LogCatLabel::Paint(Engine::Painter& painter, const Engine::Rect& pixels, float pixelsPerUnit) {
    // Lines without a top would break the order that the binary search relies on.
    if (m_measured < m_lines.size() || m_size < 0) Prepare(pixels, pixelsPerUnit);
    const float scroll = ClampedScroll();
    const float from = scroll, to = scroll + pixels.height;
    // The first line that ends below the top of the view.
    auto first = std::upper_bound(m_lines.begin(), m_lines.end(), from,
                                  [](float y, const Line& l) { return y < l.top + l.height; });
    std::unordered_map<std::size_t, Engine::TextLayout> kept;
    const Engine::TextSettings settings = Settings(m_width, m_size);
    for (auto it = first; it != m_lines.end() && it->top < to; ++it) {
        if (it->end == it->begin) continue;
        const std::size_t index = static_cast<std::size_t>(it - m_lines.begin());
        auto cached = m_cache.find(index);
        Engine::TextLayout layout =
            cached != m_cache.end()
                ? std::move(cached->second)
                : Engine::TextLayout::Layout(std::string_view(m_text).substr(it->begin, it->end - it->begin),
                                             settings);
        painter.DrawText(layout, {pixels.x, pixels.y + it->top - scroll}, drawColor(), material().get());
        kept.emplace(index, std::move(layout));
    }
    // Layouts still in view were moved into `kept`; replacing the map releases those that scrolled
    // out.
    m_cache = std::move(kept);
}
