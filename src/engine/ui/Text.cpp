#include "engine/ui/Text.h"

#include <cmath>

#include "engine/render/Font.h"
#include "engine/render/Painter.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/UiAssets.h"
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {
namespace {
constexpr EnumName<TextAnchor> kAnchors[] = {
    {TextAnchor::UpperLeft, "UpperLeft"},       {TextAnchor::UpperCenter, "UpperCenter"},
    {TextAnchor::UpperRight, "UpperRight"},     {TextAnchor::MiddleLeft, "MiddleLeft"},
    {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
    {TextAnchor::LowerLeft, "LowerLeft"},       {TextAnchor::LowerCenter, "LowerCenter"},
    {TextAnchor::LowerRight, "LowerRight"}};
constexpr EnumName<HorizontalWrapMode> kHorizontal[] = {{HorizontalWrapMode::Wrap, "Wrap"},
                                                        {HorizontalWrapMode::Overflow, "Overflow"}};
constexpr EnumName<VerticalWrapMode> kVertical[] = {{VerticalWrapMode::Truncate, "Truncate"},
                                                    {VerticalWrapMode::Overflow, "Overflow"}};
}  // namespace
}  // namespace Engine

HOLLIN_UI_ENUM_CODEC(Engine::TextAnchor, Engine::kAnchors);
HOLLIN_UI_ENUM_CODEC(Engine::HorizontalWrapMode, Engine::kHorizontal);
HOLLIN_UI_ENUM_CODEC(Engine::VerticalWrapMode, Engine::kVertical);

namespace Engine {

Text::Text() {
    m_settings.color = Color::white();
}

void Text::Changed() {
    m_stale = true;
    SetVerticesDirty();
}

void Text::SetText(std::string text) {
    if (text == m_text) return;
    m_text = std::move(text);
    Changed();
}

void Text::SetFont(std::shared_ptr<Font> font) {
    m_settings.font = std::move(font);
    Changed();
}

void Text::SetFontSize(int size) {
    size = Font::ClampSize(size);
    if (size == m_settings.fontSize) return;
    m_settings.fontSize = size;
    Changed();
}

void Text::SetAlignment(TextAnchor a) {
    if (a == m_settings.alignment) return;
    m_settings.alignment = a;
    Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    if (m == m_settings.horizontalOverflow) return;
    m_settings.horizontalOverflow = m;
    Changed();
}

void Text::SetVerticalOverflow(VerticalWrapMode m) {
    if (m == m_settings.verticalOverflow) return;
    m_settings.verticalOverflow = m;
    Changed();
}

void Text::SetLineSpacing(float s) {
    if (!std::isfinite(s)) s = 1;
    if (s == m_settings.lineSpacing) return;
    m_settings.lineSpacing = s;
    Changed();
}

void Text::SetSupportRichText(bool v) {
    if (v == m_settings.richText) return;
    m_settings.richText = v;
    Changed();
}

PixelRect Text::Prepare(const Rect& pixels, float pixelsPerUnit) {
    const int size = Font::ClampSize(static_cast<int>(std::lround(m_settings.fontSize * pixelsPerUnit)));
    const Vector2 box{pixels.width, pixels.height};
    if (m_stale || !m_layout || box != m_laidOutSize || size != m_laidOutFontSize) {
        TextSettings settings = m_settings;
        settings.fontSize = size;
        settings.size = box;
        m_layout = TextLayout::Layout(m_text, settings);
        m_laidOutSize = box;
        m_laidOutFontSize = size;
        m_stale = false;
    }
    Rect b = m_layout->bounds();
    b.x += pixels.x;
    b.y += pixels.y;
    return PixelRect::FromRect(b);
}

void Text::Paint(Painter& painter, const Rect& pixels, float pixelsPerUnit) {
    if (m_stale || !m_layout) Prepare(pixels, pixelsPerUnit);
    painter.DrawText(*m_layout, {pixels.x, pixels.y}, drawColor(), material().get());
}

template <class T>
void Text::TextFields(FieldTable<T>& f) {
    f.Add("color", &Graphic::SetColor)
        .Add("raycastTarget", &Graphic::SetRaycastTarget)
        .Add("text", &Text::SetText)
        .template Add<std::string>("font",
                                   [](T& t, const std::string& name) { t.SetFont(UiAssets::FindFont(name)); })
        .Add("fontSize", &Text::SetFontSize)
        .Add("alignment", &Text::SetAlignment)
        .Add("horizontalOverflow", &Text::SetHorizontalOverflow)
        .Add("verticalOverflow", &Text::SetVerticalOverflow)
        .Add("lineSpacing", &Text::SetLineSpacing);
}

void Text::Fields(FieldTable<Text>& f) {
    TextFields(f);
    f.Add("supportRichText", &Text::SetSupportRichText);
}

TextMeshLabel::TextMeshLabel() {
    SetFontSize(36);
}

void TextMeshLabel::Fields(FieldTable<TextMeshLabel>& f) {
    TextFields(f);
}

}  // namespace Engine
