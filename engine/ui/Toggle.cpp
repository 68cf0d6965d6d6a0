/*
 * Flips an on/off value on a click or submit and keeps grouped toggles exclusive. Input passes
 * through InternalToggle to Set, which changes the value, lets the group object or turn the others
 * off, updates the graphic and then fires the event. Toggles join their group's list while enabled
 * and leave it on disable or destroy, so a disabled toggle neither blocks nor is switched by the
 * others.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/core/Reflection.h"
#include "engine/ui/Graphic.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Toggle)
ENGINE_REGISTER_COMPONENT(ToggleGroup)

void Toggle::setGroup(ToggleGroup* g) {
  if (group_.get() == g) return;
  if (ToggleGroup* old = group_.get()) old->Unregister(this);
  group_ = g;
  // An inactive toggle only remembers the group; OnEnable registers it later.
  if (g && isActiveAndEnabled()) {
    g->Register(this);
    if (isOn_) g->NotifyToggleOn(this, true);
  }
}

void Toggle::Set(bool v, bool notify) {
  if (isOn_ == v) return;
  // Written before the group is asked, so that AnyTogglesOn no longer counts this toggle and can
  // tell whether it was the last one on.
  isOn_ = v;
  ToggleGroup* g = group_.get();
  if (g && isActiveAndEnabled()) {
    // In a group that must keep one on, the last one on cannot switch off.
    if (!isOn_ && !g->AnyTogglesOn() && !g->allowSwitchOff) isOn_ = true;
    if (isOn_) g->NotifyToggleOn(this, notify);
  }
  ShowGraphic();
  // No event is sent if the group put the value back. The other toggles have already been turned
  // off by now, so handlers see the group settled.
  if (notify && isOn_ == v) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.get()) g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, 0.0f, true);
}

void Toggle::InternalToggle() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  setIsOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::Reflect(Fields& f) {
  Selectable::Reflect(f);
  f.field("isOn", isOn_);
  f.field("graphic", graphic);
  f.field("group", group_);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* g = group_.get()) {
    g->Register(this);
    // Silent, so enabling a scene's toggles fires no events. If several are on, the last one
    // enabled stays on.
    if (isOn_) g->NotifyToggleOn(this, false);
  }
  ShowGraphic();
}

void Toggle::OnDisable() {
  if (ToggleGroup* g = group_.get()) g->Unregister(this);
  Selectable::OnDisable();
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group_.get()) g->Unregister(this);
}

// ---- ToggleGroup ----

void ToggleGroup::Register(Toggle* t) {
  for (auto& r : toggles_)
    if (r.get() == t) return;
  toggles_.emplace_back(t);
}

void ToggleGroup::Unregister(Toggle* t) {
  // Also drops references whose toggle is gone. Removing an absent toggle does nothing, so
  // OnDisable and OnDestroy may both call this.
  std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r || r.get() == t; });
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
  // Iterates over a copy, because event handlers may enable, disable or regroup toggles and so
  // change toggles_ during the loop.
  std::vector<Ref<Toggle>> copy = toggles_;
  for (auto& r : copy) {
    Toggle* t = r.get();
    if (!t || t == on || !t->isOn()) continue;
    // Written directly, since Set would apply the keep-one-on rule.
    t->isOn_ = false;
    t->ShowGraphic();
    if (notify) t->onValueChanged.Invoke(false);
  }
}

bool ToggleGroup::AnyTogglesOn() const {
  for (auto& r : toggles_)
    if (r && r->isOn()) return true;
  return false;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& r : toggles_)
    if (r && r->isOn()) out.push_back(r.get());
  return out;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  bool old = allowSwitchOff;
  // Lifted for the loop, or Set would turn the last toggle back on.
  allowSwitchOff = true;
  std::vector<Ref<Toggle>> copy = toggles_;
  for (auto& r : copy)
    if (Toggle* t = r.get()) t->Set(false, notify);
  allowSwitchOff = old;
}

void ToggleGroup::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("allowSwitchOff", allowSwitchOff);
}

}  // namespace engine
