/*
 * Runs the refuel offers from the ride state. Update passes the interface's state to Refresh,
 * which shows or hides the strip, the prompt and the advertisement buttons. Paying with gems and
 * watching an advertisement both end in RefuelPaid, which leaves the refuel itself to UIScript and
 * rewrites the prices. Once RideEnded has set ended_, Refresh and ReadKeys do nothing, and no code
 * here clears it again.
 */
#include "level/RefuelPrompt.h"

#include <algorithm>
#include <string>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/input/Input.h"
#include "level/LevelManager.h"
#include "level/PanelHelpers.h"
#include "level/RefuelOffers.h"
#include "level/UIScript.h"
#include "services/AudioManager.h"
#include "services/Localization.h"

using namespace engine;
using namespace cragway::panel;

namespace cragway {
namespace {

void Show(const Ref<GameObject>& panel, bool visible) {
  if (GameObject* p = panel.get(); p && p->activeSelf() != visible) p->SetActive(visible);
}

// Button clicks reach the prompt only while it exists.
void OnClick(const Ref<Button>& button, RefuelPrompt* prompt, void (RefuelPrompt::*action)()) {
  Button* b = button.get();
  if (!b) return;
  Ref<RefuelPrompt> self(prompt);
  b->onClick.AddListener([self, action] {
    if (RefuelPrompt* p = self.get(); p && !p->destroyPending()) (p->*action)();
  });
}

// Used when no UIScript sits beside the prompt, so Refresh has a state to read in that case too.
const RideState kNoRide{};

}  // namespace

void RefuelPrompt::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("refuelPromptPanel", refuelPromptPanel);
  f.field("fuelLowText", fuelLowText);
  f.field("refuelWatchAdButton", refuelWatchAdButton);
  f.field("refuelPromptWatchAdButton", refuelPromptWatchAdButton);
  f.field("refuelPromptWatchAdArrow", refuelPromptWatchAdArrow);
  f.field("refuelJamsText", refuelJamsText);
  f.field("refuelPromptJamsText", refuelPromptJamsText);
  f.field("refuelPromptWalletText", refuelPromptWalletText);
  f.field("refuelJamsButton", refuelJamsButton);
  f.field("refuelWatchAdClick", refuelWatchAdClick);
  f.field("refuelPromptJamsButton", refuelPromptJamsButton);
  f.field("refuelPromptWatchAdClick", refuelPromptWatchAdClick);
  f.field("refuelPromptGiveUpButton", refuelPromptGiveUpButton);
}

void RefuelPrompt::Awake() {
  // A price below zero would pay gems for refuelling: it counts as free.
  if (GameManager::vehicle()) refuelGemsBase = std::max(0, GameServices::remoteConfiguration().refuelGems);
  // Without a selected vehicle the base keeps its initial 0, and the price starts at 0 with it.
  refuelGems = refuelGemsBase;
  OnClick(refuelJamsButton, this, &RefuelPrompt::RefuelWithJams);
  OnClick(refuelPromptJamsButton, this, &RefuelPrompt::RefuelWithJams);
  OnClick(refuelWatchAdClick, this, &RefuelPrompt::RefuelWithAd);
  OnClick(refuelPromptWatchAdClick, this, &RefuelPrompt::RefuelWithAd);
  if (Button* b = refuelPromptGiveUpButton.get()) {
    Ref<RefuelPrompt> self(this);
    b->onClick.AddListener([self] {
      if (RefuelPrompt* p = self.get(); p && p->ui()) p->ui()->GiveUp();
    });
  }
  Show(refuelPromptPanel, false);
  Show(fuelLowText, false);
}

void RefuelPrompt::Update() { Refresh(ui() ? ui()->ride() : kNoRide); }

void RefuelPrompt::Refresh(const RideState& ride) {
  if (ended_) return;
  // This block runs only when the low-fuel state flips, so the readiness of the advertisement is
  // sampled at that moment and not on each frame.
  if (ride.fuelLow != smoothFuelLow) {
    Show(fuelLowText, ride.fuelLow && !ride.outOfFuel);
    ShowPrices();
    const bool ads = refuelAds && RefuelOffers::Get().IsRewardedReady(kPlacement);
    Show(refuelWatchAdButton, ads);
    Show(refuelPromptWatchAdButton, ads);
    Show(refuelPromptWatchAdArrow, ads);
    smoothFuelLow = ride.fuelLow;
  }
  // The low-fuel strip gives way to the prompt once the tank is empty.
  if (ride.outOfFuel) Show(fuelLowText, false);
  Show(refuelPromptPanel, ride.outOfFuel);
  // Rewritten on each frame of the prompt, because the gem count can change while it is open;
  // SetText skips an unchanged line.
  if (ride.outOfFuel) ShowWallet();
}

// R is tested before Return, so when both go down in one frame at the empty tank the refuel is
// tried and the ride is not given up.
void RefuelPrompt::ReadKeys() {
  if (ended_ || !ui()) return;
  const RideState& ride = ui()->ride();
  // R and Return: keyboard ways to the prompt's gem-refuel and give-up buttons.
  if (Input::GetKeyDown('r') && (ride.fuelLow || ride.outOfFuel)) RefuelWithJams();
  else if (ride.outOfFuel && (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) &&
           !UIScript::FocusTakesSubmit())
    ui()->GiveUp();
}

void RefuelPrompt::RefuelWithJams() {
  // Logged before the spending, so the event counts attempts, including those refused for lack of
  // gems.
  RefuelOffers::Get().CustomEvent("refuel.jams");
  // Spending 0 gems succeeds: a price of 0 refuels for free.
  if (GameManager::SpendJams(refuelGems, true)) {
    // Raised before RefuelPaid, whose ShowPrices then writes the new price. With a base of 10 the
    // price runs 10, 30, 50; with a base of 0 it stays 0.
    refuelGems = RefuelOffers::NextGemPrice(refuelGems, refuelGemsBase);
    RefuelPaid();
  }
  AudioManager::PlayClick();
}

void RefuelPrompt::RefuelWithAd() {
  UIScript* u = ui();
  LevelManager* lm = u ? u->levelManager() : nullptr;
  if (!lm) return;
  // Paused before the advertisement is requested, so that even an answer given during ShowRewarded
  // finds the pause in place and can end it.
  lm->Pause();
  Ref<RefuelPrompt> self(this);
  RefuelOffers::Get().ShowRewarded(kPlacement, [self](bool completed) {
    RefuelPrompt* p = self.get();
    if (!p) return;
    if (completed) {
      // Cleared only by a completed view; a skipped one leaves the offer open. Refresh reads it at
      // the next flip of the low-fuel state.
      p->refuelAds = false;
      p->RefuelPaid();
    }
    // Resumes for either answer, since the pause was made before the outcome was known.
    if (UIScript* u = p->ui())
      if (LevelManager* l = u->levelManager()) l->Resume();
  });
}

void RefuelPrompt::RefuelPaid() {
  if (UIScript* u = ui()) u->RefuelPaid();
  ShowPrices();  // the prompt texts show the new price at once
}

void RefuelPrompt::ShowPrices() {
  SetText(refuelJamsText, std::to_string(refuelGems));
  SetText(refuelPromptJamsText, std::to_string(refuelGems));
}

void RefuelPrompt::ShowWallet() {
  Text* t = refuelPromptWalletText.get();
  if (!t) return;
  const int32_t gems = GameManager::jams();
  // Having exactly the price is enough: at a price of 30, 29 gems give the warning text and color,
  // 30 the normal ones.
  const bool tooFew = gems < refuelGems;
  std::string line = Localization::GetText(tooFew ? "refuel.notEnoughGems" : "refuel.yourGems");
  // The 3 is the length of "{0}". A text without the placeholder is shown unchanged.
  if (const size_t at = line.find("{0}"); at != std::string::npos) line.replace(at, 3, std::to_string(gems));
  SetText(refuelPromptWalletText, line);
  const engine::Color color = tooFew ? engine::Color{1.0f, 0.42f, 0.36f, 1} : engine::Color::White();
  t->color = color;
}

void RefuelPrompt::RideEnded() {
  // Refresh returns early from now on, so the strip and the prompt have to be hidden here.
  ended_ = true;
  Show(refuelPromptPanel, false);
  Show(fuelLowText, false);
}

UIScript* RefuelPrompt::ui() const {
  // Looked up on first use and kept. While nothing is found the Ref stays empty and the next call
  // searches again.
  if (!ui_) ui_.reset(gameObject().GetComponent<UIScript>());
  return ui_.get();
}

ENGINE_REGISTER_COMPONENT(RefuelPrompt)

}  // namespace cragway
