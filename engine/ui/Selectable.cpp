/*
 * Gives a control its visual state and its place in keyboard navigation. Pointer and focus events
 * set flags, StateFor ranks them into one state, and ShowState passes a changed state to
 * DoStateTransition, which tints a graphic or fires an animator trigger. Enabled controls sit in a
 * shared registry, which FindSelectable searches when a move has no usable link to follow. The
 * focus itself belongs to the EventSystem: this class requests changes there and follows them
 * through OnSelect and OnDeselect.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Selectable)

namespace {
// Holds plain pointers without owning them; OnEnable adds and OnDisable removes. Being a
// function-local static, it is constructed on first use, whatever the initialization order.
// allSelectables exposes this same live vector, so enabling or disabling a control during a loop
// over it invalidates the iterators.
std::vector<Selectable*>& Registry() {
  static std::vector<Selectable*> r;
  return r;
}
}  // namespace

const std::vector<Selectable*>& Selectable::allSelectables() { return Registry(); }

void Selectable::setInteractable(bool v) {
  if (interactable_ == v) return;
  interactable_ = v;
  if (!v) {
    // A control that no longer accepts input gives up the focus, but leaves it alone when another
    // object holds it.
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == &gameObject())
      es->SetSelectedGameObject(nullptr);
  }
  RefreshState();
}

// Both the control's own flag and the canvas groups must allow it, so setInteractable(true) alone
// may not be enough.
bool Selectable::IsInteractable() const { return interactable_ && CanvasGroup::AllowsInteraction(gameObject()); }

Navigation Selectable::navigation() const {
  Navigation n;
  n.mode = navMode_;
  n.selectOnUp = selectOnUp_.get();
  n.selectOnDown = selectOnDown_.get();
  n.selectOnLeft = selectOnLeft_.get();
  n.selectOnRight = selectOnRight_.get();
  return n;
}

void Selectable::setNavigation(const Navigation& n) {
  navMode_ = n.mode;
  selectOnUp_ = n.selectOnUp;
  selectOnDown_ = n.selectOnDown;
  selectOnLeft_ = n.selectOnLeft;
  selectOnRight_ = n.selectOnRight;
}

namespace {
// The point where a ray from the rectangle's centre in `dir` leaves it.
Vec2 PointOnRectEdge(const RectTransform* rt, Vec2 dir) {
  if (!rt) return {};
  UiRect r = rt->rect();
  // Scales the direction so that its larger component is 1, then stretches it by half the size. In
  // a 200 by 50 rectangle, (0.6, 0.8) becomes (0.75, 1) and lands (75, 25) from the centre. A zero
  // direction skips the division and yields the centre.
  float m = std::max(std::fabs(dir.x), std::fabs(dir.y));
  if (m > 0) dir = dir / m;
  return r.center() + Vec2{r.width * dir.x * 0.5f, r.height * dir.y * 0.5f};
}
}  // namespace

// `dir` is in world space. The search starts at this control's edge rather than its centre, and
// measures to the centres of the others.
Selectable* Selectable::FindSelectable(Vec3 dir) const {
  dir = dir.normalized();
  const Transform& t = transform();
  Vec3 localDir = t.rotation().inverse() * dir;
  Vec3 from = t.TransformPoint(Vec3(PointOnRectEdge(GetComponent<RectTransform>(), localDir.xy())));
  float best = 0;
  Selectable* pick = nullptr;
  const EventSystem* es = EventSystem::current();
  const auto* filter = es && es->navigationFilter ? &es->navigationFilter : nullptr;
  for (Selectable* s : Registry()) {
    if (s == this || !s->isActiveAndEnabled() || s->destroyPending()) continue;
    if (!s->IsInteractable() || s->navMode_ == Navigation::Mode::None) continue;
    if (filter && !(*filter)(*s)) continue;
    auto* rt = s->GetComponent<RectTransform>();
    Vec3 centre = s->transform().TransformPoint(rt ? Vec3(rt->rect().center()) : Vec3{});
    Vec3 to = centre - from;
    float dot = Vec3::Dot(dir, to);
    // Leaves out whatever lies behind the starting point or exactly sideways.
    if (dot <= 0) continue;
    // Favours what lies straight ahead and near: dot / distance².
    float score = dot / std::max(to.sqrMagnitude(), 1e-6f);
    if (score > best) {
      best = score;
      pick = s;
    }
  }
  return pick;
}

namespace {
// A link that can take the focus now: shown, usable and in reach.
Selectable* Usable(const Ref<Selectable>& link) {
  // These are the conditions FindSelectable sets for its candidates, so a change to one belongs in
  // the other too.
  Selectable* s = link.get();
  if (!s || !s->isActiveAndEnabled() || s->destroyPending() || !s->IsInteractable()) return nullptr;
  if (s->navigationMode() == Navigation::Mode::None) return nullptr;
  const EventSystem* es = EventSystem::current();
  if (es && es->navigationFilter && !es->navigationFilter(*s)) return nullptr;
  return s;
}
}  // namespace

// Explicit navigation follows only the links. On an automatic control a link
// set for a direction goes first while its control can take the focus (the
// button above a row that the nearest-control rule would pass over), and the
// nearest control in that direction otherwise.
Selectable* Selectable::FindOn(const Ref<Selectable>& link, int axis, Vec3 dir) const {
  // Returned unchecked, even when null or disabled; OnMove tests it before moving the focus.
  if (navMode_ == Navigation::Mode::Explicit) return link.get();
  // `axis` is a bit of the mode's value, 1 for left and right, 2 for up and down. A mode without
  // that bit finds nothing that way, link or not.
  if ((static_cast<int>(navMode_) & axis) == 0) return nullptr;
  if (Selectable* s = Usable(link)) return s;
  // Turns the control's own direction into the world direction FindSelectable expects, so "left"
  // follows a rotated control.
  return FindSelectable(transform().rotation() * dir);
}
Selectable* Selectable::FindSelectableOnLeft() const { return FindOn(selectOnLeft_, 1, Vec3{-1, 0, 0}); }
Selectable* Selectable::FindSelectableOnRight() const { return FindOn(selectOnRight_, 1, Vec3{1, 0, 0}); }
Selectable* Selectable::FindSelectableOnUp() const { return FindOn(selectOnUp_, 2, Vec3{0, 1, 0}); }
Selectable* Selectable::FindSelectableOnDown() const { return FindOn(selectOnDown_, 2, Vec3{0, -1, 0}); }

void Selectable::Select() {
  EventSystem* es = EventSystem::current();
  // A request made while a selection is under way is dropped, not queued.
  if (!es || es->alreadySelecting()) return;
  es->SetSelectedGameObject(&gameObject());
}

Selectable::SelectionState Selectable::currentSelectionState() const { return StateFor(IsInteractable()); }

// The order of the tests is the ranking. `interactable` is a parameter so that
// RefreshStateInGroups can supply a group answer it already has instead of asking CanvasGroup
// again.
Selectable::SelectionState Selectable::StateFor(bool interactable) const {
  if (!interactable) return SelectionState::Disabled;
  if (isPointerDown_) return SelectionState::Pressed;
  // The pointer over a control shows it highlighted even when it also has
  // the focus, so the mouse always sees its control answer.
  if (isPointerInside_) return SelectionState::Highlighted;
  if (hasSelection_) return SelectionState::Selected;
  return SelectionState::Normal;
}

void Selectable::RefreshState(bool instant) {
  // While disabled only the flags change; OnEnable shows the resulting state.
  if (!isActiveAndEnabled()) return;
  ShowState(currentSelectionState(), instant);
}

void Selectable::RefreshStateInGroups(bool groupsAllow) {
  if (!isActiveAndEnabled()) return;
  ShowState(StateFor(interactable_ && groupsAllow), false);
}

void Selectable::ShowState(SelectionState s, bool instant) {
  // A repeated state does not restart the fade or fire its trigger again. It also means that
  // edited colours appear only with the next change of state. After enabling, shownOnce_ is false,
  // so the first state is applied at once even if shown_ happens to match.
  if (shownOnce_ && s == shown_) return;
  shown_ = s;
  DoStateTransition(s, instant || !shownOnce_);
  shownOnce_ = true;
}

// `instant` matters only to ColorTint; the animator sets its own pace.
void Selectable::DoStateTransition(SelectionState state, bool instant) {
  switch (transition) {
    case Transition::ColorTint: {
      Graphic* g = targetGraphic.get();
      if (!g) return;
      Color c = colors.normalColor;
      switch (state) {
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Selected: c = colors.selectedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
        case SelectionState::Normal: break;
      }
      g->CrossFadeColor(c * colors.colorMultiplier, instant ? 0.0f : colors.fadeDuration, true, true);
      return;
    }
    case Transition::Animation: {
      Animator* a = GetComponent<Animator>();
      if (!a || !a->isActiveAndEnabled()) return;
      const std::string* trigger = &normalTrigger;
      switch (state) {
        case SelectionState::Highlighted: trigger = &highlightedTrigger; break;
        case SelectionState::Pressed: trigger = &pressedTrigger; break;
        case SelectionState::Selected: trigger = &selectedTrigger; break;
        case SelectionState::Disabled: trigger = &disabledTrigger; break;
        case SelectionState::Normal: break;
      }
      // A trigger that no transition has used yet would stay set and could fire later for a state
      // already left, so all five are cleared before the new one is set. Parameters the animator
      // lacks are skipped.
      for (const std::string* t : {&normalTrigger, &highlightedTrigger, &pressedTrigger, &selectedTrigger, &disabledTrigger})
        if (a->HasParameter(*t)) a->ResetTrigger(*t);
      if (a->HasParameter(*trigger)) a->SetTrigger(*trigger);
      return;
    }
    case Transition::None: return;
  }
}

void Selectable::OnPointerEnter(PointerEventData&) {
  isPointerInside_ = true;
  RefreshState();
}
void Selectable::OnPointerExit(PointerEventData&) {
  // A control still held down stays Pressed after the pointer leaves, because StateFor tests that
  // flag first.
  isPointerInside_ = false;
  RefreshState();
}
void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  // A press selects the control (so keys go on from it) unless navigation is off.
  if (IsInteractable() && navMode_ != Navigation::Mode::None)
    if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(&gameObject());
  // Recorded even on an unusable control, which still shows Disabled because that ranks higher. If
  // setInteractable enables it while the button is held, it turns Pressed.
  isPointerDown_ = true;
  RefreshState();
}
void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  // The look falls back to Highlighted with the pointer still inside, otherwise to Selected or
  // Normal.
  isPointerDown_ = false;
  RefreshState();
}
void Selectable::OnSelect(BaseEventData&) {
  hasSelection_ = true;
  RefreshState();
}
void Selectable::OnDeselect(BaseEventData&) {
  hasSelection_ = false;
  RefreshState();
}

void Selectable::OnMove(AxisEventData& e) {
  Selectable* next = nullptr;
  switch (e.moveDir) {
    case MoveDirection::Left: next = FindSelectableOnLeft(); break;
    case MoveDirection::Right: next = FindSelectableOnRight(); break;
    case MoveDirection::Up: next = FindSelectableOnUp(); break;
    case MoveDirection::Down: next = FindSelectableOnDown(); break;
    case MoveDirection::None: break;
  }
  // Explicit links arrive unchecked, hence the test for an enabled target. With no target the
  // focus stays where it is.
  if (next && next->isActiveAndEnabled() && e.eventSystem) e.eventSystem->SetSelectedGameObject(&next->gameObject());
}

// The colours are listed as separate fields rather than as one block. Pointer and focus flags are
// left out, since events and OnEnable set them at run time.
void Selectable::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("interactable", interactable_);
  f.field("transition", transition);
  f.field("targetGraphic", targetGraphic);
  f.field("normalColor", colors.normalColor);
  f.field("highlightedColor", colors.highlightedColor);
  f.field("pressedColor", colors.pressedColor);
  f.field("selectedColor", colors.selectedColor);
  f.field("disabledColor", colors.disabledColor);
  f.field("colorMultiplier", colors.colorMultiplier);
  f.field("fadeDuration", colors.fadeDuration);
  f.field("normalTrigger", normalTrigger);
  f.field("highlightedTrigger", highlightedTrigger);
  f.field("pressedTrigger", pressedTrigger);
  f.field("selectedTrigger", selectedTrigger);
  f.field("disabledTrigger", disabledTrigger);
  f.field("navigationMode", navMode_);
  f.field("selectOnUp", selectOnUp_);
  f.field("selectOnDown", selectOnDown_);
  f.field("selectOnLeft", selectOnLeft_);
  f.field("selectOnRight", selectOnRight_);
}

void Selectable::Awake() {
  // A graphic that was already assigned is kept.
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  if (!registered_) Registry().push_back(this);
  registered_ = true;
  // OnDisable cleared the flag, and the object may hold the focus already, so it is read back from
  // the event system.
  if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == &gameObject())
    hasSelection_ = true;
  shownOnce_ = false;
  RefreshState(true);
}

void Selectable::OnDisable() {
  // Has to happen before the object goes away, since the registry holds a bare pointer.
  if (registered_) std::erase(Registry(), this);
  registered_ = false;
  isPointerInside_ = isPointerDown_ = hasSelection_ = false;
  // Back to the normal look, so a control shown again does not keep a pressed tint.
  DoStateTransition(SelectionState::Normal, true);
  shownOnce_ = false;
}

}  // namespace engine
