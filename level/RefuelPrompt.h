#pragma once

// The refuel offers of a ride, beside UIScript on the interface object: the
// low-fuel strip of the display with its two refuel buttons, and the
// out-of-fuel prompt (refuel with gems, refuel by watching an
// advertisement, give up). It keeps the gem price, which grows with each
// gem refuel, and whether an advertisement refuel is still allowed.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "level/RideState.h"

namespace cragway {

class UIScript;

class RefuelPrompt final : public engine::Component {
  ENGINE_COMPONENT(RefuelPrompt)

  static constexpr const char* kPlacement = "refuel";  // the rewarded advertisement

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::GameObject> refuelPromptPanel, fuelLowText;
  engine::Ref<engine::GameObject> refuelWatchAdButton, refuelPromptWatchAdButton, refuelPromptWatchAdArrow;
  engine::Ref<engine::Text> refuelJamsText, refuelPromptJamsText;
  // The prompt's line with the player's gems; it says so when a refuel costs more.
  engine::Ref<engine::Text> refuelPromptWalletText;
  engine::Ref<engine::Button> refuelJamsButton, refuelWatchAdClick, refuelPromptJamsButton, refuelPromptWatchAdClick,
      refuelPromptGiveUpButton;

  // ---- own state ----
  bool smoothFuelLow = true;  // last low-fuel state shown; true so that the first frame writes the texts
  bool refuelAds = true;      // an advertisement refuel is still allowed in this ride
  int32_t refuelGems = 0;     // current gem price of a refuel
  int32_t refuelGemsBase = 0; // the configured price of the first one

  // Gems for a refuel: spends the price and refuels (a price of 0 refuels for free).
  void RefuelWithJams();
  // Pauses and shows the rewarded advertisement; a completed view refuels.
  void RefuelWithAd();
  // R refuels with gems while the fuel is low or the tank is empty; Return
  // gives up at the out-of-fuel prompt. Called by the interface, which
  // decides when keys reach the prompt.
  void ReadKeys();
  // Shows the offers for `ride`; runs every frame with the interface's ride state.
  void Refresh(const RideState& ride);
  // The ride is over: the strip and the prompt hide.
  void RideEnded();

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;

 private:
  void RefuelPaid();
  void ShowPrices();
  void ShowWallet();

  // The interface beside this part (null without one).
  UIScript* ui() const;
  mutable engine::Ref<UIScript> ui_;
  bool ended_ = false;
};

}  // namespace cragway
