/*
 * Keeps the settings panel's texts in step with the display settings and lets a button rebind one
 * ride key. Scale changes go to DisplaySettings first, and the text is then read back from it. A
 * binding button goes from StartWaiting to StopWaiting, with Update looking for the key in
 * between; meanwhile the navigation events of the shared EventSystem are off, and they return one
 * frame after the wait ends.
 */
#include "menus/DisplayOptions.h"

#include "core/DisplaySettings.h"
#include "core/KeyBindings.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/render/Light.h"
#include "engine/ui/EventSystem.h"
#include "services/AudioManager.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {

// ---- DisplayOptions ----

void DisplayOptions::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("fullscreenToggle", fullscreenToggle);
  f.field("uiScaleText", uiScaleText);
  f.field("qualityText", qualityText);
}

void DisplayOptions::OnEnable() {
  // Setting the state without notifying keeps the panel's opening from being taken for a press of
  // the toggle.
  if (Toggle* t = fullscreenToggle.get()) t->SetIsOnWithoutNotify(DisplaySettings::fullscreen());
  ShowTexts();
}

void DisplayOptions::OnLanguageChanged(LanguageService&) { ShowTexts(); }

void DisplayOptions::Update() {
  // Nothing in this class sets the quality level, so a change is found by comparing it with the
  // one last shown.
  if (QualitySettings::GetQualityLevel() != shownQuality_) ShowTexts();
}

void DisplayOptions::ShowTexts() {
  if (Text* t = uiScaleText.get()) t->setText(std::to_string(DisplaySettings::uiScale()) + " %");
  shownQuality_ = QualitySettings::GetQualityLevel();
  if (Text* t = qualityText.get()) t->setText(Localization::GetText("quality." + std::to_string(shownQuality_)));
}

void DisplayOptions::OnFullscreenChanged(bool on) {
  AudioManager::PlayClick();
  DisplaySettings::SetFullscreen(on);
}

void DisplayOptions::IncreaseUiScale() {
  AudioManager::PlayClick();
  DisplaySettings::SetUiScale(DisplaySettings::uiScale() + DisplaySettings::UiScaleStep);
  ShowTexts();
}

void DisplayOptions::DecreaseUiScale() {
  AudioManager::PlayClick();
  DisplaySettings::SetUiScale(DisplaySettings::uiScale() - DisplaySettings::UiScaleStep);
  ShowTexts();
}

// ---- KeyBindingButton ----

void KeyBindingButton::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("action", action);
  f.field("button", button);
  f.field("keyText", keyText);
}

void KeyBindingButton::Awake() {
  LocalizedBehaviour::Awake();
  Ref<KeyBindingButton> self(this);
  if (Button* b = button.get()) b->onClick.AddListener([self] {
      // A click during the wait is ignored, so it cannot restart the wait.
      if (self && !self->waiting_) self->StartWaiting();
    });
}

void KeyBindingButton::OnEnable() { ShowKey(); }

void KeyBindingButton::OnDisable() {
  // A disabled button gets no Update, so navigation is given back here at once. StopWaiting sets
  // the restore frame first, which makes the next test true for an interrupted wait.
  if (waiting_) StopWaiting();
  if (EventSystem* es = EventSystem::current(); es && restoreNavigationAt_) es->sendNavigationEvents = true;
  restoreNavigationAt_ = 0;
}

void KeyBindingButton::OnLanguageChanged(LanguageService&) { ShowKey(); }

void KeyBindingButton::ShowKey() {
  Text* t = keyText.get();
  if (!t) return;
  t->setText(waiting_ ? Localization::GetText("settings.pressKey")
                      : KeyBindings::KeyName(KeyBindings::Bound(static_cast<KeyAction>(action))));
}

// A wait that ends in frame 500 sets the restore frame to 501: the button is still busy in frame
// 500 and free from 501 on.
bool KeyBindingButton::busy() const { return waiting_ || (restoreNavigationAt_ && Time::frameCount() < restoreNavigationAt_); }

void KeyBindingButton::RefreshAll() {
  for (KeyBindingButton* b : GameObject::FindObjectsOfType<KeyBindingButton>()) b->ShowKey();
}

void KeyBindingButton::StartWaiting() {
  AudioManager::PlayClick();
  waiting_ = true;
  // The press that started the wait is not the key to bind.
  waitingSince_ = Time::frameCount();
  // The arrows are keys to bind now, not moves of the focus.
  if (EventSystem* es = EventSystem::current()) es->sendNavigationEvents = false;
  // Cancels a restore still due from an earlier wait, which would turn navigation on during this
  // one.
  restoreNavigationAt_ = 0;
  ShowKey();
}

void KeyBindingButton::StopWaiting() {
  waiting_ = false;
  // The focus moves with the keys again from the next frame on, after this key.
  restoreNavigationAt_ = Time::frameCount() + 1;
  ShowKey();
}

void KeyBindingButton::Update() {
  if (restoreNavigationAt_ && Time::frameCount() >= restoreNavigationAt_) {
    if (EventSystem* es = EventSystem::current()) es->sendNavigationEvents = true;
    restoreNavigationAt_ = 0;
  }
  if (!waiting_ || Time::frameCount() == waitingSince_ || !Input::anyKeyDown()) return;
  if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::JoystickButton1)) {
    AudioManager::PlayClick();
    StopWaiting();
    return;
  }
  for (int key = 1; key < KeyCode::MaxKeyCode; ++key) {
    // A key that cannot be bound is passed over and the wait goes on.
    if (!Input::GetKeyDown(key) || !KeyBindings::CanBind(key)) continue;
    KeyBindings::Bind(static_cast<KeyAction>(action), key);
    AudioManager::PlayClick();
    StopWaiting();
    // Binding may change another action's key too, so the other buttons are refreshed as well.
    RefreshAll();
    return;
  }
}

ENGINE_REGISTER_COMPONENT(DisplayOptions)
ENGINE_REGISTER_COMPONENT(KeyBindingButton)

}  // namespace cragway
