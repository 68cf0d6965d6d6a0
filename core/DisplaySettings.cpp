/*
 * Keeps the player's display choices in the PlayerPrefs store and in the running engine at the
 * same time. Each setter both saves the choice and acts on what runs; ApplyStored reads the store
 * back at start and registers a listener, so that a fullscreen switch made at the window also
 * reaches the store.
 */
#include "core/DisplaySettings.h"

#include <algorithm>

#include "core/PlayerPrefsHelper.h"
#include "engine/render/Light.h"
#include "engine/render/Window.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Canvas.h"

namespace cragway {

using engine::PlayerPrefs;

namespace {

// Rounds to the nearest step before limiting: 114 gives (114 + 5) / 10 * 10 = 110, 115 gives 120,
// and 250 is cut to 200.
int ClampScale(int percent) {
  const int stepped = (percent + DisplaySettings::UiScaleStep / 2) / DisplaySettings::UiScaleStep *
                      DisplaySettings::UiScaleStep;
  return std::clamp(stepped, DisplaySettings::MinUiScale, DisplaySettings::MaxUiScale);
}

void ApplyShadowsSwitch() {
  // The player's "no shadows" holds whatever level is chosen.
  if (!PlayerPrefsHelper::GetBool(PlayerPrefsKeys::ShadowsEnabled, true))
    engine::QualitySettings::setShadows(engine::ShadowQuality::Disable);
}

}  // namespace

bool DisplaySettings::fullscreen() { return PlayerPrefsHelper::GetBool(FullscreenKey, false); }

void DisplaySettings::SetFullscreen(bool on) {
  PlayerPrefs::SetInt(FullscreenKey, on ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
  PlayerPrefs::Save();
  // The choice is stored before the toggle, so a listener call caused by it finds the stored value
  // equal and returns without saving again.
  if (engine::Window* w = engine::Window::instance(); w && !w->hidden() && w->fullscreen() != on) w->ToggleFullscreen();
}

int DisplaySettings::uiScale() {
  if (!PlayerPrefs::HasKey(UiScaleKey)) return MinUiScale;
  return std::clamp(PlayerPrefs::GetInt(UiScaleKey, MinUiScale), MinUiScale, MaxUiScale);
}

void DisplaySettings::SetUiScale(int percent) {
  const int value = ClampScale(percent);
  PlayerPrefs::SetInt(UiScaleKey, value);
  PlayerPrefs::Save();
  engine::CanvasScaler::SetUserScale(static_cast<float>(value) / 100.0f);
}

void DisplaySettings::SetQualityLevel(int level) {
  engine::QualitySettings::SetQualityLevel(level);
  // Stores the level read back from the engine, so the store holds what is in force rather than
  // what was asked for.
  PlayerPrefs::SetInt(QualityKey, engine::QualitySettings::GetQualityLevel());
  PlayerPrefs::Save();
  ApplyShadowsSwitch();
}

void DisplaySettings::ApplyStored() {
  engine::CanvasScaler::SetUserScale(static_cast<float>(uiScale()) / 100.0f);
  // The game manager sets the shadows from their switch right after.
  if (PlayerPrefs::HasKey(QualityKey))
    engine::QualitySettings::SetQualityLevel(PlayerPrefs::GetInt(QualityKey, engine::QualitySettings::GetQualityLevel()));
  engine::Window::SetFullscreenListener([](bool on) {
    if (DisplaySettings::fullscreen() == on) return;
    PlayerPrefs::SetInt(FullscreenKey, on ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
    PlayerPrefs::Save();
  });
}

}  // namespace cragway
