#pragma once

// The in-level interface of a ride, in its own scene "GameUI" on the object
// tagged "EventSystem". This is the plain form used until the full ride
// presentation exists: distance, time, fuel and coins as texts, the pedals
// from the keyboard, a pause line and a result panel.
//
// Keys: Right arrow, D, Up arrow or right Shift hold the throttle; Left
// arrow, A, Down arrow or left Shift the brake. Escape gives up; P pauses
// and resumes. After the end: R plays again, Return goes on to the next
// level, Escape returns to the menu.
//
// The level manager writes the ride's values every frame and reads `go`
// and `stop`. Pedal flags change only on key presses and releases, so a
// driver written in code (the autopilot) may set them directly.

#include <cstdint>
#include <string>

#include "core/PlayerData.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Text.h"

namespace cragway {

class LevelManager;

class UIScript final : public engine::Component {
  ENGINE_COMPONENT(UIScript)

  enum class InstructionType : int32_t { Mobile = 0, Desktop = 1, TV = 2 };

  // ---- written by the level manager ----
  engine::Ref<LevelManager> levelManager;
  int32_t meters = 0;
  float progress = 0;
  float ghostProgess = 0;
  float bestProgress = 0;
  int32_t coins = 0;
  float fuel = 1;
  bool fuelLow = false;
  bool outOfFuel = false;
  bool completed = false;
  bool finished = false;
  PlayerData::Score::Improvement improvement = PlayerData::Score::Improvement::None;
  float time = 0;

  // ---- read by the level manager ----
  bool go = false;   // throttle held
  bool stop = false; // brake / reverse held

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::GameObject> hudPanel, pausePanel, gameOverPanel, instructionsPanel;
  engine::Ref<engine::Text> distanceText, timeText, coinsText, fuelText, progressText, fuelLowText;
  engine::Ref<engine::Text> gameOverText, gameOverDistanceText, gameOverTimeText, gameOverCoinText, gameOverBadgeText;

  // ---- own state ----
  int32_t smoothCoins = -1;
  float smoothTime = -1;
  bool gameEnded = false;
  int32_t pictureRequests = 0;  // pictures of the ride asked for (the picture itself comes later)
  std::string metreAbbreviation;

  void OnForwardPedalDown() { go = true; }
  void OnForwardPedalUp() { go = false; }
  void OnReversePedalDown() { stop = true; }
  void OnReversePedalUp() { stop = false; }

  void Pause();
  void Resume();
  void Restart(bool save);
  void GiveUp();
  // Goes on after the result: the next level through the menu.
  void NextLevel();
  void Exit();

  // Fills the result panel; called by the level manager at the end.
  void GameDidEnd(const std::string& reason);
  void ShowInstructions();
  void ShowInstructions(InstructionType type);
  void HideInstructions();
  // The panel that sets the ride against the ghost's; comes with the ghosts.
  void ShowVersusPanel() {}
  // The picture of the ride with the driver `character`; comes with the ride-end extras.
  void TakePicture(engine::GameObject* character);

  // The next value of a coin counter showing `shown` on its way to `target`.
  static int32_t NextCoinCount(int32_t shown, int32_t target);
  // The localized text of `key`, or `fallback` while the key has no text.
  static std::string Localized(const std::string& key, const std::string& fallback);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;

 private:
  void ReadPedalKeys();
  void ReadKeys();
  void Refresh();
  static void SetText(const engine::Ref<engine::Text>& text, const std::string& value);
  static void Show(const engine::Ref<engine::GameObject>& panel, bool visible);
};

}  // namespace cragway
