// The running application: version, platform, frame rate, quitting, focus
// and pause, and where files live.
#pragma once

#include <functional>
#include <string>

namespace engine {

class Application {
 public:
  static std::string version();       // from the build
  static std::string platformName();  // "Linux"
  static bool isHeadless() { return headless_; }
  // Headless runs use a simulated real-time clock (the sum of frame steps).
  static void setHeadless(bool h);
  static bool isEditor() { return false; }

  // Frames per second the windowed loop aims at; -1 follows the display.
  static int targetFrameRate() { return targetFrameRate_; }
  static void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  static void Quit(int exitCode = 0);
  static bool quitRequested() { return quitRequested_; }
  static int exitCode() { return exitCode_; }
  static void clearQuit() { quitRequested_ = false; exitCode_ = 0; }
  // The player asked to close the game (the window's close button): the
  // quit question, when one is set and it takes the request (returns true:
  // the player is asked and the game goes on), else Quit(0).
  static void RequestQuit();
  // Sets the quit question (empty: none); `owner` identifies who set it, so
  // only its owner clears it with ClearQuitQuestion.
  static void SetQuitQuestion(const void* owner, std::function<bool()> ask);
  static void ClearQuitQuestion(const void* owner);

  // Focus and pause, reported by the window; broadcast as
  // OnApplicationFocus / OnApplicationPause to every active component.
  static bool isFocused() { return focused_; }
  static bool isPaused() { return paused_; }
  static void NotifyFocus(bool focused);
  static void NotifyPause(bool paused);
  static void NotifyQuit();

  // $XDG_DATA_HOME/cragway (~/.local/share/cragway), or the override. Created on first use.
  static std::string persistentDataPath();
  // $XDG_CACHE_HOME/cragway (~/.cache/cragway), or the override. Created on first use.
  static std::string temporaryCachePath();
  static void setPersistentDataPath(std::string dir);
  static void setTemporaryCachePath(std::string dir);
  // Where the game's data files are: $CRAGWAY_ASSETS, the override, or the source tree's assets.
  static std::string assetsPath();
  static void setAssetsPath(std::string dir);
  // Files made by the build from sources (generated pictures and sounds):
  // $CRAGWAY_GENERATED_ASSETS, or the build tree's generated-assets folder.
  static std::string generatedAssetsPath();
  // Full path of the asset `relative` ("textures/coin.png"): the generated
  // folder when it has the file, else the data folder.
  static std::string AssetPath(const std::string& relative);

  // Opens an address in the desktop's browser; false when that is not possible.
  static bool OpenURL(const std::string& url);

 private:
  static inline bool headless_ = false;
  static inline int targetFrameRate_ = -1;
  static inline bool quitRequested_ = false;
  static inline int exitCode_ = 0;
  static inline bool focused_ = true;
  static inline bool paused_ = false;
};

}  // namespace engine
