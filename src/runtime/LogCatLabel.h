#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/TextLayout.h"
#include "engine/ui/MaskableGraphic.h"

// The console's text as one label, scrolled inside its rectangle. The log only grows at its end
// and may hold megabytes, so the label never lays the whole text out again: each line of the log is
// measured once when it arrives, and only the lines in view are laid out to be drawn (and kept
// while they stay in view). A new width or font size measures everything again.
class LogCatLabel : public Engine::MaskableGraphic {
public:
    LogCatLabel();

    void SetStyle(int fontSize, bool wordWrap, Engine::Color color);
    // Text that arrived after what the label already shows.
    void Append(std::string_view text);
    void Clear();
    std::size_t size() const { return m_text.size(); }

    // How far the text is scrolled up, in pixels of the rectangle; clamped to what the text fills
    // beyond the rectangle by the next layout pass.
    float scroll() const { return m_scroll; }
    void SetScroll(float pixels);
    // The height of the whole text and of the rectangle, in pixels, as the last layout pass found.
    float contentHeight() const { return m_contentHeight; }
    float viewHeight() const { return m_viewHeight; }
    // Lines laid out to be drawn in the last paint (for tests of what a long log costs).
    std::size_t laidOutLines() const { return m_cache.size(); }

    Engine::PixelRect Prepare(const Engine::Rect& pixels, float pixelsPerUnit) override;
    void Paint(Engine::Painter& painter, const Engine::Rect& pixels, float pixelsPerUnit) override;

private:
    struct Line {
        std::size_t begin, end;  // in m_text, without the line feed
        float top = 0, height = 0;
    };
    Engine::TextSettings Settings(float width, int size) const;
    void Measure(std::size_t from, float width, int size);
    float ClampedScroll() const;

    std::string m_text;
    std::vector<Line> m_lines;
    std::size_t m_measured = 0;  // lines with a height for the current width and size
    bool m_openLine = false;     // the last line has no line feed yet
    std::unordered_map<std::size_t, Engine::TextLayout> m_cache;
    int m_fontSize = 25;
    bool m_wordWrap = true;
    float m_scroll = 0;
    float m_contentHeight = 0, m_viewHeight = 0;
    float m_width = -1;
    int m_size = -1;
};
