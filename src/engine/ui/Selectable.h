#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"

namespace Engine {

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };
enum class Transition { None, ColorTint };

// The base of every control: whether it can be used, and how its target graphic shows its state.
// With the colour-tint transition the target graphic is tinted (its own colour stays as authored)
// with the colour of the state: disabled when not interactable, pressed while a pointer holds it
// and is over it, highlighted while a pointer is over it, normal otherwise.
class Selectable : public Behaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool interactable() const { return m_interactable; }
    void SetInteractable(bool v);
    // Interactable and active: what every control checks before it acts.
    bool IsInteractable() const { return m_interactable && isActiveAndEnabled(); }
    Transition transition() const { return m_transition; }
    void SetTransition(Transition t);
    const Ref<Graphic>& targetGraphic() const { return m_target; }
    void SetTargetGraphic(Ref<Graphic> g);

    Color normalColor() const { return m_normal; }
    void SetNormalColor(Color c) { m_normal = c, Refresh(); }
    Color highlightedColor() const { return m_highlighted; }
    void SetHighlightedColor(Color c) { m_highlighted = c, Refresh(); }
    Color pressedColor() const { return m_pressed; }
    void SetPressedColor(Color c) { m_pressed = c, Refresh(); }
    Color disabledColor() const { return m_disabled; }
    void SetDisabledColor(Color c) { m_disabled = c, Refresh(); }

    SelectionState currentSelectionState() const;
    bool isPointerInside() const { return m_inside; }
    bool isPointerDown() const { return m_down; }
    bool isSelected() const { return m_selected; }

    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;

    // Publishes the fields every control shares.
    template <class T>
    static void SelectableFields(FieldTable<T>& f) {
        f.Add("interactable", &Selectable::SetInteractable)
            .Get(&Selectable::interactable)
            .Add("transition", &Selectable::SetTransition)
            .Add("targetGraphic", &Selectable::SetTargetGraphic)
            .Add("normalColor", &Selectable::SetNormalColor)
            .Add("highlightedColor", &Selectable::SetHighlightedColor)
            .Add("pressedColor", &Selectable::SetPressedColor)
            .Add("disabledColor", &Selectable::SetDisabledColor);
    }
    static void Fields(FieldTable<Selectable>& f) { SelectableFields(f); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // Shows the current state on the target graphic.
    void Refresh();

private:
    bool m_interactable = true;
    Transition m_transition = Transition::ColorTint;
    Ref<Graphic> m_target;
    Color m_normal = Color::white();
    Color m_highlighted{0.96f, 0.96f, 0.96f, 1};
    Color m_pressed{0.78f, 0.78f, 0.78f, 1};
    Color m_disabled{0.78f, 0.78f, 0.78f, 0.5f};
    bool m_inside = false, m_down = false, m_selected = false;
};

}  // namespace Engine

#include "engine/ui/UiFieldCodecs.h"

namespace Engine::detail {
inline constexpr EnumName<Transition> kTransitions[] = {{Transition::None, "None"},
                                                        {Transition::ColorTint, "ColorTint"}};
}  // namespace Engine::detail

HOLLIN_UI_ENUM_CODEC(Engine::Transition, Engine::detail::kTransitions);
