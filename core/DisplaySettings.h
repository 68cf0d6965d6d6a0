#pragma once

// The desktop's display choices in the settings store: fullscreen or a
// window, the interface scale (100 to 200 %) and the rendering quality
// level. Each change is stored and saved at once and applied to what runs;
// ApplyStored puts the stored choices in force at start.

namespace cragway {

class DisplaySettings {
 public:
  static constexpr const char* FullscreenKey = "Fullscreen";  // integer, 1 = fullscreen; absent = a window
  static constexpr const char* UiScaleKey = "UiScale";        // integer percent; absent = 100
  static constexpr const char* QualityKey = "QualityLevel";   // integer index; absent = the renderer's default
  static constexpr int MinUiScale = 100;
  static constexpr int MaxUiScale = 200;
  static constexpr int UiScaleStep = 10;

  static bool fullscreen();
  // Stores the choice and switches an open, visible window to it.
  static void SetFullscreen(bool on);

  // The stored scale in percent, limited to 100..200 (anything else stored
  // by hand reads as the nearest limit, a non-number as 100).
  static int uiScale();
  // Stores the scale (limited and rounded to whole steps) and hands it to the canvas scalers.
  static void SetUiScale(int percent);

  // The rendering quality level: stored, then applied at once; the stored
  // shadows switch still wins when it is off.
  static void SetQualityLevel(int level);

  // Puts the stored interface scale and quality level in force (the game
  // manager's start, which then sets the shadows from their switch), and
  // keeps the fullscreen choice when the window's keys change it.
  static void ApplyStored();
};

}  // namespace cragway
