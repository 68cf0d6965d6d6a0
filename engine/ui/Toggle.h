// Toggle: a switch with a checkmark graphic shown while on. A click or a
// submit flips it; onValueChanged reports every change of isOn. Toggles that
// share a ToggleGroup are exclusive: turning one on turns the others off, and
// unless the group allows switching off, the one that is on stays on when
// clicked.
#pragma once

#include <vector>

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class ToggleGroup;

class Toggle final : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  ENGINE_COMPONENT(Toggle)

  Ref<Graphic> graphic;  // the checkmark
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void setIsOn(bool v) { Set(v, true); }
  void SetIsOnWithoutNotify(bool v) { Set(v, false); }
  ToggleGroup* group() const { return group_.get(); }
  void setGroup(ToggleGroup* g);

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Set(bool v, bool notify);
  void InternalToggle();
  void ShowGraphic();
  bool isOn_ = false;
  Ref<ToggleGroup> group_;
};

class ToggleGroup final : public Component {
  ENGINE_COMPONENT(ToggleGroup)

  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool notify = true);

  void Reflect(Fields& f) override;

 private:
  friend class Toggle;
  void Register(Toggle* t);
  void Unregister(Toggle* t);
  void NotifyToggleOn(Toggle* t, bool notify);
  std::vector<Ref<Toggle>> toggles_;
};

}  // namespace engine
