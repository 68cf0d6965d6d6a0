#pragma once

// The in-level interface of a ride, in its own scene "GameUI" on the object
// tagged "EventSystem". This component is the interface's link to the ride:
// the level manager hands itself over here, and every action on the ride
// goes through its named operations (pause, resume, restart, give up,
// refuel, leave). It owns the pause panel, the control instructions and the
// keys that are not pedals. Its parts sit beside it on the same object:
// the heads-up display with the pedals (RideHud), the low-fuel warning and
// out-of-fuel prompt (RefuelPrompt) and the end-of-ride panel (RideEndPanel).
//
// Keys during the ride: Right arrow, D, Up arrow or right Shift press the
// forward pedal; Left arrow, A, Down arrow or left Shift the reverse pedal
// (the stored "InvertedAcceleration" swaps which on-screen pedal is which).
// D and A join the arrows for players used to them on a keyboard.
// Escape or P pause and resume (P for keyboards without a handy Escape);
// on a controller B or Start, and A presses the focused button.
// R refuels with gems while the fuel is low or the tank is empty; Return
// gives up at the out-of-fuel prompt (a keyboard way to each prompt button).
// After the end: R rides again, Return goes on (the next level when the
// level was completed, else the garage), Escape (or B) goes to the garage.

#include <cstdint>
#include <functional>
#include <string>

#include "core/GameManager.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "level/RideState.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class LevelManager;
class PedalInput;
class RideHud;
class RefuelPrompt;
class RideEndPanel;
class RideEndExtras;
class VersusPanel;
class RidePicture;
class GhostMetadata;
class LeaderboardScript;

class UIScript final : public LocalizedBehaviour {
  ENGINE_COMPONENT(UIScript)

  enum class InstructionType : int32_t { Mobile = 0, Desktop = 1, TV = 2 };

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::GameObject> pausePanel;
  engine::Ref<engine::Button> pauseButton, resumeButton, restartButton, giveUpButton;
  engine::Ref<engine::GameObject> mobileInstructionsPanel, desktopInstructionsPanel, tvInstructionsPanel;
  engine::Ref<engine::Animator> mobileInstructionsAnimator, desktopInstructionsAnimator, tvInstructionsAnimator;

  // The level's leaderboard on the result panel; given the level at the ride's end.
  engine::Ref<LeaderboardScript> leaderboard;

  // ---- own state ----
  engine::Ref<engine::Animator> instructionsAnimator;
  int32_t pictureRequests = 0;  // pictures of the ride asked for

  // The ride shown, set once by the level manager (LevelManager::SetInterface).
  LevelManager* levelManager() const;
  void SetLevelManager(LevelManager* level);
  // The ride as its level manager reports it; the start values without one.
  const RideState& ride() const;
  // The ride's pedals; null before the level manager has handed itself over.
  PedalInput* pedals() const;
  bool gameEnded() const { return gameEnded_; }
  // The coins offered for the earnings advertisement, and whether the coin
  // doubler was applied to this ride (kept by RideEndExtras).
  int32_t rewardOffer() const;
  bool coinDoublerApplied() const;

  // The parts beside this component (null when the object has none).
  RideHud* hud() const;
  RefuelPrompt* refuelPrompt() const;
  RideEndPanel* endPanel() const;
  RideEndExtras* extras() const;
  VersusPanel* versus() const;
  RidePicture* picture() const;

  // ---- operations on the ride ----
  void Pause();
  void Resume();
  void Restart(bool save);
  void GiveUp();
  // Whether Return goes to a focused control this frame (the event system
  // submits it there), so that key handlers leave it alone.
  static bool FocusTakesSubmit();
  // Escape, or a controller's B, went down this frame.
  static bool BackKeyDown();
  void RefuelWithJams();
  void RefuelWithAd();
  // A paid refuel of the ride (a full tank for two seconds of ride time).
  void RefuelPaid();
  // Leaves the result for the garage.
  void Exit();
  // Goes on after the result: the world after a replay, else the next level.
  void Next();
  void NextLevel() { Next(); }
  // The ride-end extras (RideEndExtras, RidePicture): the earnings
  // advertisement, the coin doubler, the ride picture's share.
  void WatchAd();
  void ApplyCoinDoubler();
  void SharePicture();
  // Shows the post-roll advertisement when its pacing allows it and it is
  // ready, then calls `proceed` whatever its outcome; else calls it at once.
  // The first way out asked for is the one taken.
  void ShowPostRollInterstitialAndProceed(std::function<void()> proceed);

  // ---- called by the level manager ----
  // Shows the result of the ride; called at its end.
  void GameDidEnd(const std::string& reason);
  void ShowInstructions();
  void ShowInstructions(InstructionType type);
  void HideInstructions();
  // The panel that sets the ride against the ghost's (VersusPanel); hidden
  // at the first pedal press.
  void ShowVersusPanel(const GhostMetadata& ghost);
  void HideVersusPanel();
  // The picture of the ride with the driver `character` (RidePicture).
  void TakePicture(engine::GameObject* character);

  // Answers to the game manager's state-changed event while it exists.
  bool listeningToStateChanges() const { return stateChanged_.active(); }

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

 private:
  void WireButtons();
  void ReadKeys();
  void OnStateChanged();
  static void Show(const engine::Ref<engine::GameObject>& panel, bool visible);

  engine::Ref<LevelManager> levelManager_;
  mutable engine::Ref<RideHud> hud_;
  mutable engine::Ref<RefuelPrompt> refuelPrompt_;
  mutable engine::Ref<RideEndPanel> endPanel_;
  mutable engine::Ref<RideEndExtras> extras_;
  mutable engine::Ref<VersusPanel> versus_;
  mutable engine::Ref<RidePicture> picture_;
  bool leaving_ = false;  // a way out of the ride is under way
  bool gameEnded_ = false;
  GameManager::StateChangedSubscription stateChanged_;
};

}  // namespace cragway
