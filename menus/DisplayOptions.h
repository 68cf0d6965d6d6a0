#pragma once

// The desktop's options of the settings panel: fullscreen or a window, the
// interface scale, the quality level's name (DisplayOptions), and the
// rebinding of the ride's keys (KeyBindingButton), each stored and put in
// force at once.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "menus/IKeyListener.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class DisplayOptions final : public LocalizedBehaviour {
  ENGINE_COMPONENT(DisplayOptions)

  engine::Ref<engine::Toggle> fullscreenToggle;
  engine::Ref<engine::Text> uiScaleText;   // "120 %"
  engine::Ref<engine::Text> qualityText;   // the quality level's name

  void OnFullscreenChanged(bool on);
  void IncreaseUiScale();
  void DecreaseUiScale();

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
  void OnEnable() override;
  void Update() override;

 private:
  void ShowTexts();
  int shownQuality_ = -1;
};

// A button that binds one of the ride's keys: pressed, it waits for the next
// key (Escape or the controller's B gives up) and binds it; its text names
// the key in force.
class KeyBindingButton final : public LocalizedBehaviour, public IKeyListener {
  ENGINE_COMPONENT(KeyBindingButton)

  int action = 0;  // KeyAction
  engine::Ref<engine::Button> button;
  engine::Ref<engine::Text> keyText;

  bool waiting() const { return waiting_; }
  // Waiting, or the key that ended the wait went down this frame: the
  // menu's keys are still this button's.
  bool busy() const;
  void StartWaiting();
  // Every binding button shows the key in force (after a reset or a swap).
  static void RefreshAll();

  // While waiting the menu's keys are this button's.
  bool OnKeyDown() override { return waiting_; }
  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void StopWaiting();
  void ShowKey();
  bool waiting_ = false;
  uint64_t waitingSince_ = 0;
  uint64_t restoreNavigationAt_ = 0;
};

}  // namespace cragway
