// Selectable: the base of interactive controls (Button, Toggle). It tracks
// pointer and selection state, shows it by tinting its target graphic (or by
// animator triggers), and finds its neighbours for keyboard and controller
// navigation: by geometry (Automatic, or one axis only), by explicit links,
// or not at all (None).
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

class Graphic;

struct Navigation {
  enum class Mode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };
  Mode mode = Mode::Automatic;
  class Selectable* selectOnUp = nullptr;  // Explicit links (see Selectable::navigation)
  class Selectable* selectOnDown = nullptr;
  class Selectable* selectOnLeft = nullptr;
  class Selectable* selectOnRight = nullptr;
};

struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
};

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
  ENGINE_COMPONENT(Selectable)

  enum class Transition { None = 0, ColorTint = 1, Animation = 3 };
  enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;
  // Animator triggers of the Animation transition.
  std::string normalTrigger = "Normal", highlightedTrigger = "Highlighted", pressedTrigger = "Pressed",
              selectedTrigger = "Selected", disabledTrigger = "Disabled";

  bool interactable() const { return interactable_; }
  void setInteractable(bool v);
  // interactable, and no CanvasGroup above forbids it.
  bool IsInteractable() const;

  Navigation navigation() const;
  void setNavigation(const Navigation& n);
  Navigation::Mode navigationMode() const { return navMode_; }
  void setNavigationMode(Navigation::Mode m) { navMode_ = m; }

  Selectable* FindSelectableOnLeft() const;
  Selectable* FindSelectableOnRight() const;
  Selectable* FindSelectableOnUp() const;
  Selectable* FindSelectableOnDown() const;
  // The best-placed interactable selectable in a world direction, or null.
  Selectable* FindSelectable(Vec3 direction) const;

  // Makes this the event system's selection.
  void Select();
  SelectionState currentSelectionState() const;

  // Every enabled selectable.
  static const std::vector<Selectable*>& allSelectables();

  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnMove(AxisEventData& e) override;

  // Re-evaluates the shown state (the UI system calls it every frame, so a
  // CanvasGroup turning interaction off is shown too).
  void RefreshState(bool instant = false);
  // The same, told whether the canvas groups above allow interaction (the UI
  // pass keeps their chain).
  void RefreshStateInGroups(bool groupsAllow);

  void Reflect(Fields& f) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  virtual void DoStateTransition(SelectionState state, bool instant);
  SelectionState StateFor(bool interactable) const;
  void ShowState(SelectionState s, bool instant);
  bool isPointerInside_ = false;
  bool isPointerDown_ = false;
  bool hasSelection_ = false;

 private:
  bool interactable_ = true;
  Navigation::Mode navMode_ = Navigation::Mode::Automatic;
  Ref<Selectable> selectOnUp_, selectOnDown_, selectOnLeft_, selectOnRight_;
  Selectable* FindOn(const Ref<Selectable>& link, int axis, Vec3 dir) const;
  SelectionState shown_ = SelectionState::Normal;
  bool shownOnce_ = false;
  bool registered_ = false;
};

}  // namespace engine
