#pragma once

// The rewards of the result panel, beside UIScript on the interface object:
// the offer to double the ride's earnings by watching the "doubleEarnings"
// advertisement, the coin doubler (the ride's coins once more while the
// game manager's doubler runs, at most once per ride) and the garage badge
// when an upgrade of the ridden vehicle is affordable.

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "level/RideState.h"

namespace cragway {

class RideEndExtras final : public engine::Component {
  ENGINE_COMPONENT(RideEndExtras)

  // ---- authored (objects of the interface scene) ----
  engine::Ref<engine::Button> watchAdButton;
  engine::Ref<engine::Text> rewardOfferText, rewardedText;
  engine::Ref<engine::GameObject> doubledCoins;
  engine::Ref<engine::Text> doubledCoinsText;
  engine::Ref<engine::GameObject> garageBadge;

  // ---- own state ----
  int32_t rewardOffer = 0;          // coins offered for watching the earnings advertisement
  bool coinDoublerApplied = false;  // the coin doubler was applied to this ride

  // The coins offered after a ride that ended for `reason` with `coins`:
  // none for a ride given up ("user"), else the larger of the ride's coins
  // and the configured reward.
  static int32_t RewardOfferFor(const std::string& reason, int32_t coins, int32_t adsGameOverReward);

  // The ride has ended: the doubler when it runs, the garage badge and the offer.
  void RideEnded(const std::string& reason, const RideState& ride);
  // A state change announced after the end: the doubler may have started,
  // an upgrade may have become affordable.
  void Refresh(const RideState& ride);
  // Adds the ride's coins once more (once per ride) and shows the doubled amount.
  void ApplyCoinDoubler(const RideState& ride);
  // Shows the earnings advertisement; a completed view adds the offer.
  void WatchAd();
  // The offer was watched to the end (it is not offered again this ride).
  bool rewardCredited() const { return rewardCredited_; }

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  void ShowWatchButton();
  void RefreshGarageBadge();
  void Credit(bool completed);
  void KeepFocus();

  bool ended_ = false;
  bool showing_ = false;  // the advertisement is on screen
  bool rewardCredited_ = false;
};

}  // namespace cragway
