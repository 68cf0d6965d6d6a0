/*
 * Handles the extra coins after a ride. RideEnded fixes the offer, applies the doubler and shows
 * the badge and the button; Refresh repeats the doubler and badge steps for changes that come
 * later. A click runs WatchAd, whose answer arrives in Credit, where the offer is paid. The flags
 * ended_, showing_ and rewardCredited_ together decide whether the offer is open.
 */
#include "level/RideEndExtras.h"

#include <algorithm>

#include "ads/MonetizationManager.h"
#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/ui/EventSystem.h"
#include "level/PanelHelpers.h"
#include "level/RideEndPanel.h"
#include "services/AudioManager.h"
#include "services/Localization.h"

using namespace engine;
using namespace cragway::panel;

namespace cragway {
namespace {

// An empty Ref gives null, which ShowObject ignores, so objects not assigned in the scene need no
// checks by the callers.
GameObject* ObjectOf(const Ref<Text>& t) { return t ? &t->gameObject() : nullptr; }
GameObject* ObjectOf(const Ref<Button>& b) { return b ? &b->gameObject() : nullptr; }

}  // namespace

void RideEndExtras::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("watchAdButton", watchAdButton);
  f.field("rewardOfferText", rewardOfferText);
  f.field("rewardedText", rewardedText);
  f.field("doubledCoins", doubledCoins);
  f.field("doubledCoinsText", doubledCoinsText);
  f.field("garageBadge", garageBadge);
}

void RideEndExtras::Awake() {
  Ref<RideEndExtras> self(this);
  if (Button* b = watchAdButton.get())
    b->onClick.AddListener([self] { if (RideEndExtras* x = self.get(); x && !x->destroyPending()) x->WatchAd(); });
  // Hidden here whatever visibility the scene was saved with; each appears only once its condition
  // is met.
  ShowObject(ObjectOf(watchAdButton), false);
  ShowObject(ObjectOf(rewardedText), false);
  ShowObject(doubledCoins.get(), false);
  ShowObject(garageBadge.get(), false);
  // Up from the ways on reaches the offer above them while it is shown,
  // before anything beside the result box.
  if (const RideEndPanel* end = GetComponent<RideEndPanel>())
    for (const Ref<Button>& way : {end->retryButton, end->exitButton, end->nextButtonClick})
      if (Button* w = way.get()) {
        // Changed on a copy and set back, so the other directions keep their authored targets.
        Navigation n = w->navigation();
        n.selectOnUp = watchAdButton.get();
        w->setNavigation(n);
      }
}

int32_t RideEndExtras::RewardOfferFor(const std::string& reason, int32_t coins, int32_t adsGameOverReward) {
  if (reason == "user") return 0;
  // With a configured reward of 500, a ride of 120 coins is offered 500 and one of 800 coins is
  // offered 800.
  return std::max(coins, adsGameOverReward);
}

void RideEndExtras::RideEnded(const std::string& reason, const RideState& ride) {
  // Set first, because ShowWatchButton at the end keeps the button hidden until the ride has
  // ended.
  ended_ = true;
  rewardOffer = RewardOfferFor(reason, ride.coins, GameServices::remoteConfiguration().adsGameOverReward);
  // Done before the badge is refreshed, so the added coins count towards what is affordable.
  if (GameManager::DoubleCoins()) ApplyCoinDoubler(ride);
  RefreshGarageBadge();
  SetText(rewardOfferText, "+" + std::to_string(rewardOffer));
  ShowWatchButton();
}

void RideEndExtras::Refresh(const RideState& ride) {
  if (!ended_) return;
  // The doubler may have been switched on while the result is shown.
  if (GameManager::DoubleCoins()) ApplyCoinDoubler(ride);
  RefreshGarageBadge();
}

void RideEndExtras::ApplyCoinDoubler(const RideState& ride) {
  if (coinDoublerApplied) return;
  // Set before AddCoins, so a Refresh triggered by the new balance could not add the coins a
  // second time.
  coinDoublerApplied = true;
  // The ride's coins were added when it was saved: these come on top.
  GameManager::AddCoins(ride.coins, true);
  // Shows the total, not the amount added here: for a ride of 120 coins, 120 are added and 240 is
  // displayed.
  SetText(doubledCoinsText, std::to_string(2 * ride.coins));
  ShowObject(doubledCoins.get(), true);
}

void RideEndExtras::ShowWatchButton() {
  const bool offer = ended_ && !rewardCredited_ && !showing_ && rewardOffer > 0 &&
                     MonetizationManager::IsReady(MonetizationManager::PlacementDoubleEarnings);
  ShowObject(ObjectOf(watchAdButton), offer);
}

void RideEndExtras::RefreshGarageBadge() {
  const VehicleIdentity* vehicle = GameManager::vehicle();
  ShowObject(garageBadge.get(), vehicle && GameManager::CanUpgradeAny(*vehicle));
}

void RideEndExtras::WatchAd() {
  // Tests the state again, so a repeated click during the advertisement or after the reward does
  // nothing.
  if (!ended_ || rewardCredited_ || showing_ || rewardOffer <= 0) return;
  AudioManager::PlayClick();
  // Has to precede Show: Credit drops an answer that arrives while showing_ is false, even one
  // given during the call.
  showing_ = true;
  ShowObject(ObjectOf(watchAdButton), false);
  Ref<RideEndExtras> self(this);
  MonetizationManager::Show(MonetizationManager::PlacementDoubleEarnings, [self](bool completed) {
    if (RideEndExtras* x = self.get()) x->Credit(completed);
  });
}

void RideEndExtras::Credit(bool completed) {
  if (!showing_) return;  // one answer per show
  showing_ = false;
  if (!completed) {  // skipped or failed: nothing given, the offer stays
    // Comes before KeepFocus, which needs to see whether the button is back; it returns only if an
    // advertisement is ready again.
    ShowWatchButton();
    KeepFocus();
    return;
  }
  rewardCredited_ = true;
  GameManager::AddCoins(rewardOffer, true);
  SetText(rewardedText, Localization::GetUppercasedText("gameover.rewarded") + ": " + std::to_string(rewardOffer));
  ShowObject(ObjectOf(rewardedText), true);
  // The reward may have made an upgrade affordable.
  RefreshGarageBadge();
  KeepFocus();
}

void RideEndExtras::KeepFocus() {
  EventSystem* es = EventSystem::current();
  GameObject* watch = ObjectOf(watchAdButton);
  // Moves the focus only when it rests on the hidden button; a selection elsewhere is left alone.
  if (!es || !watch || es->currentSelectedGameObject() != watch || watch->activeInHierarchy()) return;
  // The keys' focus was on the offer that is gone: back to the ways on.
  const RideEndPanel* end = GetComponent<RideEndPanel>();
  if (!end) return;
  Button* next = end->nextButtonClick.get();
  // Prefers the next-level button while it is visible, otherwise falls back to retry.
  Button* to = next && next->gameObject().activeInHierarchy() ? next : end->retryButton.get();
  if (to) es->SetSelectedGameObject(&to->gameObject());
}

ENGINE_REGISTER_COMPONENT(RideEndExtras)

}  // namespace cragway
