#pragma once

// The in-level interface of a ride, in its own scene "GameUI" on the object
// tagged "EventSystem": the heads-up display (coins, distance, time, the
// progress bar with the player, ghost, best and goal markers, the fuel
// gauge), the two pedals, the control instructions, the pause panel, the
// low-fuel warning and out-of-fuel prompt with the refuel offers, and the
// end-of-ride panel.
//
// Keys during the ride: Right arrow, D, Up arrow or right Shift press the
// forward pedal; Left arrow, A, Down arrow or left Shift the reverse pedal
// (the stored "InvertedAcceleration" swaps which on-screen pedal is which).
// Escape or P pause and resume. R refuels with gems while the fuel is low
// or the tank is empty; Return gives up at the out-of-fuel prompt.
// After the end: R rides again, Return goes on (the next level when the
// level was completed, else the garage), Escape goes to the garage.
//
// The level manager writes the ride's values every frame and reads `go` and
// `stop`. Pedal flags change only on presses and releases, so a driver
// written in code (the autopilot) may set them directly.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ComponentCache.h"
#include "core/GameManager.h"
#include "core/PlayerData.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "level/FuelGaugeScript.h"
#include "level/GaugeScript.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class LevelManager;
class PedalButton;

class UIScript final : public LocalizedBehaviour {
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
  engine::Ref<engine::GameObject> leftPedal, rightPedal;
  engine::Ref<engine::GameObject> hudPanel;
  engine::Ref<engine::Text> coinsText, distanceText, timeText;
  engine::Ref<engine::GameObject> fuelGauge;  // a GaugeScript or FuelGaugeScript
  engine::Ref<engine::GameObject> positionMarker, ghostPositionMarker, bestDistanceMarker, goalMarker;
  engine::Ref<engine::GameObject> pausePanel;
  engine::Ref<engine::GameObject> refuelPromptPanel, fuelLowText;
  engine::Ref<engine::GameObject> refuelWatchAdButton, refuelPromptWatchAdButton, refuelPromptWatchAdArrow;
  engine::Ref<engine::Text> refuelJamsText, refuelPromptJamsText;
  engine::Ref<engine::GameObject> gameOverPanel;
  engine::Ref<engine::Text> gameOverText, gameOverDistanceText, gameOverTimeText, gameOverCoinText;
  engine::Ref<engine::GameObject> bestDistanceBadge, bestTimeBadge;
  engine::Ref<engine::GameObject> mobileInstructionsPanel, desktopInstructionsPanel, tvInstructionsPanel;
  engine::Ref<engine::Animator> mobileInstructionsAnimator, desktopInstructionsAnimator, tvInstructionsAnimator;
  // Buttons wired at creation.
  engine::Ref<engine::Button> pauseButton, resumeButton, restartButton, giveUpButton;
  engine::Ref<engine::Button> refuelJamsButton, refuelWatchAdClick, refuelPromptJamsButton, refuelPromptWatchAdClick,
      refuelPromptGiveUpButton;
  engine::Ref<engine::Button> retryButton, exitButton, nextButtonClick;
  // Ride-end extras used so far: the way to the next level.
  engine::Ref<engine::GameObject> nextButton, nextLevelPanel;
  engine::Ref<engine::Text> nextLevelName;

  // ---- own state ----
  engine::Ref<PedalButton> forwardPedal, reversePedal;
  bool smoothFuelLow = true;
  bool refuelAds = true;
  int32_t refuelGems = 0;
  int32_t refuelGemsBase = 0;
  int32_t smoothCoins = -1;
  float smoothTime = -1;
  float progressLength = 0;
  engine::Ref<engine::Animator> instructionsAnimator;
  bool gameEnded = false;
  int32_t pictureRequests = 0;  // pictures of the ride asked for (the picture itself comes later)
  std::string metreAbbreviation = "m";

  void OnForwardPedalDown() { go = true; }
  void OnForwardPedalUp() { go = false; }
  void OnReversePedalDown() { stop = true; }
  void OnReversePedalUp() { stop = false; }

  void Pause();
  void Resume();
  void Restart(bool save);
  void GiveUp();
  void RefuelWithJams();
  void RefuelWithAd();
  // Leaves the result for the garage.
  void Exit();
  // Goes on after the result: the world after a replay, else the next level.
  void Next();
  void NextLevel() { Next(); }
  // Shows the next button when `show`, and the next-level panel when a level is also given.
  void ShowNext(bool show, const Level* level);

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

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnLanguageChanged(LanguageService& service) override;

 private:
  void SetUpPedals();
  void WireButtons();
  void ReadPedalKeys();
  void ReadKeys();
  void Refresh();
  void RefreshProgressBar();
  void RefuelPaid();
  void ApplyPreview();
  static void SetText(const engine::Ref<engine::Text>& text, const std::string& value);
  static void Show(const engine::Ref<engine::GameObject>& panel, bool visible);

  // A text that shows a number: the string last written for it, so that a
  // frame whose number did not change need not build the string again. The
  // text is rebuilt whenever something else wrote to it in between.
  class Label {
   public:
    // True when `text` still shows what Write put there for this number and unit.
    bool Current(const engine::Text* text, double number, std::string_view unit) const;
    // Shows `value` (the string for number and unit) on `text` and remembers it.
    void Write(engine::Text* text, double number, std::string_view unit, std::string value);

   private:
    const engine::Text* text_ = nullptr;
    double number_ = 0;
    std::string unit_;
    std::string written_;
  };
  Label distanceLabel_, timeLabel_;
  // Components of the authored objects (looked up again when they may have changed).
  ComponentCache<engine::RectTransform> markerRects_[4];  // goal, position, best distance, ghost
  ComponentCache<FuelGaugeScript> fuelGaugeScript_;
  ComponentCache<GaugeScript> gaugeScript_;
  std::string preview_;  // the state a screenshot run asks to be shown in
  bool previewApplied_ = false;
};

}  // namespace cragway
