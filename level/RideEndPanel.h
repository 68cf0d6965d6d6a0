#pragma once

// The end-of-ride panel, beside UIScript on the interface object: why the
// ride ended, its distance, time and coins, the best-distance and best-time
// badges, and the ways on (ride again, the garage, the next level).

#include <string>

#include "core/GameSettings.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "level/RideState.h"

namespace cragway {

class UIScript;

class RideEndPanel final : public engine::Component {
  ENGINE_COMPONENT(RideEndPanel)

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::GameObject> gameOverPanel;
  engine::Ref<engine::Text> gameOverText, gameOverDistanceText, gameOverTimeText, gameOverCoinText;
  engine::Ref<engine::GameObject> bestDistanceBadge, bestTimeBadge;
  // Shown instead of the badges when the ride's result could not be saved.
  engine::Ref<engine::GameObject> notSavedBadge;
  engine::Ref<engine::Button> retryButton, exitButton, nextButtonClick;
  // Ride-end extras used so far: the way to the next level.
  engine::Ref<engine::GameObject> nextButton, nextLevelPanel;
  engine::Ref<engine::Text> nextLevelName;

  // Fills the panel for a ride that ended for `reason` and shows it.
  void Show(const std::string& reason, const RideState& ride);
  // Brings the offers of the shown panel up to date (the next level may
  // have opened since).
  void Refresh(const RideState& ride);
  // Shows the next button when `show`, and the next-level panel when a level is also given.
  void ShowNext(bool show, const Level* level);
  bool shown() const { return shown_; }
  // R rides again, Return goes on (the next level when there is one to go
  // to, else the garage), Escape goes to the garage. Called by the interface
  // once the ride has ended.
  void ReadKeys();

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  bool NextShown() const;
  // The interface beside this part (null without one).
  UIScript* ui() const;
  mutable engine::Ref<UIScript> ui_;
  bool shown_ = false;
};

}  // namespace cragway
