#pragma once

// The menu's settings: the gear button in the header, the settings dialog
// with its three tabs (game, controls, account) and the language dialog,
// built in code and wired to their controllers. Small widgets of the
// panel live here too: the switch's knob, the tab strip and the dialogs'
// key handling.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"
#include "menus/IKeyListener.h"

namespace cragway {

class MenuScript;
class SettingsScript;

// Slides a switch's knob to the side of its state (on: right); `inverted`
// for the sound switches, whose toggle is on while the sound is off.
class SwitchKnob final : public engine::Component {
  ENGINE_COMPONENT(SwitchKnob)

  engine::Ref<engine::Toggle> toggle;
  engine::Ref<engine::RectTransform> knob;
  float travel = 30;
  bool inverted = false;

  void Reflect(engine::Fields& f) override;
  void LateUpdate() override;
};

// The tab strip: one page in front at a time (the settings script brings it
// to the front), the others hidden so neither pointer nor keys reach them.
class SettingsTabs final : public engine::Component {
  ENGINE_COMPONENT(SettingsTabs)

  engine::Ref<SettingsScript> settings;
  std::vector<engine::Ref<engine::Button>> tabs;
  std::vector<engine::Ref<engine::GameObject>> pages;

  void Select(int index, bool click = true);
  int selected() const { return selected_; }

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnEnable() override;

 private:
  int selected_ = 0;
};

// A dialog of the settings: Escape (or the controller's back button) closes
// it; while a key binding waits, every key is the binding's.
class SettingsDialog final : public engine::Component, public IKeyListener {
  ENGINE_COMPONENT(SettingsDialog)

  // The control that had the keys' focus when the dialog opened from it gets
  // it back when the dialog closes (may be absent).
  engine::Ref<engine::GameObject> returnFocus;

  void Close();
  bool OnKeyDown() override;
  void Reflect(engine::Fields& f) override;
  void OnDisable() override;
};

namespace menu {
// Builds the settings and language dialogs as children of `canvas` (drawn
// over what is there) and the gear button that opens them in `header`.
void BuildSettings(engine::GameObject& canvas, engine::GameObject& header, MenuScript& menu);
}  // namespace menu

}  // namespace cragway
