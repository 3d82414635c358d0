#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/ComponentFields.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/MaskableGraphic.h"
#include "engine/ui/UiAssets.h"
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {

class Font;

inline constexpr EnumName<TextAnchor> kTextAnchorNames[] = {
    {TextAnchor::UpperLeft, "UpperLeft"},       {TextAnchor::UpperCenter, "UpperCenter"},
    {TextAnchor::UpperRight, "UpperRight"},     {TextAnchor::MiddleLeft, "MiddleLeft"},
    {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
    {TextAnchor::LowerLeft, "LowerLeft"},       {TextAnchor::LowerCenter, "LowerCenter"},
    {TextAnchor::LowerRight, "LowerRight"}};
inline constexpr EnumName<HorizontalWrapMode> kHorizontalWrapModeNames[] = {
    {HorizontalWrapMode::Wrap, "Wrap"}, {HorizontalWrapMode::Overflow, "Overflow"}};
inline constexpr EnumName<VerticalWrapMode> kVerticalWrapModeNames[] = {
    {VerticalWrapMode::Truncate, "Truncate"}, {VerticalWrapMode::Overflow, "Overflow"}};

}  // namespace Engine

HOLLIN_UI_ENUM_CODEC(Engine::TextAnchor, Engine::kTextAnchorNames);
HOLLIN_UI_ENUM_CODEC(Engine::HorizontalWrapMode, Engine::kHorizontalWrapModeNames);
HOLLIN_UI_ENUM_CODEC(Engine::VerticalWrapMode, Engine::kVerticalWrapModeNames);

namespace Engine {

// A text laid out in the element's rectangle: font (null: the default CJK-capable font), size in
// layout units, alignment, wrapping, overflow, line spacing and rich-text tags. The layout is made
// again only when the text, a setting or the pixel size of the rectangle changes.
class Text : public MaskableGraphic {
public:
    Text();

    const std::string& text() const { return m_text; }
    void SetText(std::string text);
    const std::shared_ptr<Font>& font() const { return m_settings.font; }
    void SetFont(std::shared_ptr<Font> font);
    int fontSize() const { return m_settings.fontSize; }
    void SetFontSize(int size);
    TextAnchor alignment() const { return m_settings.alignment; }
    void SetAlignment(TextAnchor a);
    HorizontalWrapMode horizontalOverflow() const { return m_settings.horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return m_settings.verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode m);
    float lineSpacing() const { return m_settings.lineSpacing; }
    void SetLineSpacing(float s);
    bool supportRichText() const { return m_settings.richText; }
    void SetSupportRichText(bool v);

    // A caret drawn before the character at this index (the text's length: after the last one);
    // -1 draws none. Input fields set it while they are focused.
    int caret() const { return m_caret; }
    void SetCaret(int index);

    // The layout of the last paint preparation (null before the first).
    const TextLayout* layout() const { return m_layout ? &*m_layout : nullptr; }

    PixelRect Prepare(const Rect& pixels, float pixelsPerUnit) override;
    void Paint(Painter& painter, const Rect& pixels, float pixelsPerUnit) override;

    static void Fields(FieldTable<Text>& f);

protected:
    // Publishes the fields every text component shares (also for text components of other modules).
    template <class T>
    static void TextFields(FieldTable<T>& f);

private:
    void Changed();
    // The caret's box relative to the text box's top left, in pixels.
    Rect CaretBox(float pixelsPerUnit) const;

    std::string m_text;
    TextSettings m_settings;
    std::optional<TextLayout> m_layout;
    bool m_stale = true;
    Vector2 m_laidOutSize{-1, -1};
    int m_laidOutFontSize = -1;
    int m_caret = -1;
};

template <class T>
inline void Text::TextFields(FieldTable<T>& f) {
    f.Add("color", &Graphic::SetColor)
        .Get(&Graphic::color)
        .Add("raycastTarget", &Graphic::SetRaycastTarget)
        .Add("text", &Text::SetText)
        .Get(&Text::text)
        .template Add<std::string>("font",
                                   [](T& t, const std::string& name) { t.SetFont(UiAssets::FindFont(name)); })
        .Add("fontSize", &Text::SetFontSize)
        .Get(&Text::fontSize)
        .Add("alignment", &Text::SetAlignment)
        .Add("horizontalOverflow", &Text::SetHorizontalOverflow)
        .Add("verticalOverflow", &Text::SetVerticalOverflow)
        .Add("lineSpacing", &Text::SetLineSpacing);
}

}  // namespace Engine
