/*
 * Fills the panel shown at the end of a ride and turns its buttons and keys into calls on the
 * UIScript beside it. Awake hooks up the buttons and hides the parts; Show sets shown_, writes the
 * texts and badges and chooses the button that gets the focus. Until Show has run, Refresh and
 * ReadKeys return at once. ShowNext switches the next button on or off, and NextShown reads that
 * state back to settle both the first focus and where Return leads.
 */
#include "level/RideEndPanel.h"

#include "core/GameManager.h"
#include "core/Utility.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "level/PanelHelpers.h"
#include "level/UIScript.h"
#include "services/Localization.h"

using namespace engine;
using namespace cragway::panel;

namespace cragway {
namespace {

const std::string kMetre = "m";

}  // namespace

void RideEndPanel::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("gameOverPanel", gameOverPanel);
  f.field("gameOverText", gameOverText);
  f.field("gameOverDistanceText", gameOverDistanceText);
  f.field("gameOverTimeText", gameOverTimeText);
  f.field("gameOverCoinText", gameOverCoinText);
  f.field("bestDistanceBadge", bestDistanceBadge);
  f.field("bestTimeBadge", bestTimeBadge);
  f.field("notSavedBadge", notSavedBadge);
  f.field("retryButton", retryButton);
  f.field("exitButton", exitButton);
  f.field("nextButtonClick", nextButtonClick);
  f.field("nextButton", nextButton);
  f.field("nextLevelPanel", nextLevelPanel);
  f.field("nextLevelName", nextLevelName);
}

void RideEndPanel::Awake() {
  // The listeners hold a Ref and look the interface up at each click, so a click that finds it
  // null or about to be destroyed starts nothing.
  Ref<UIScript> ui(this->ui());
  // The ride of the result panel is already saved: riding again saves nothing.
  if (Button* b = retryButton.get())
    b->onClick.AddListener([ui] { if (UIScript* u = ui.get(); u && !u->destroyPending()) u->Restart(false); });
  if (Button* b = exitButton.get())
    b->onClick.AddListener([ui] { if (UIScript* u = ui.get(); u && !u->destroyPending()) u->Exit(); });
  if (Button* b = nextButtonClick.get())
    b->onClick.AddListener([ui] { if (UIScript* u = ui.get(); u && !u->destroyPending()) u->Next(); });
  ShowObject(gameOverPanel, false);
  ShowObject(bestDistanceBadge, false);
  ShowObject(bestTimeBadge, false);
  ShowObject(notSavedBadge, false);
  ShowObject(nextButton, false);
  ShowObject(nextLevelPanel, false);
}

void RideEndPanel::Show(const std::string& reason, const RideState& ride) {
  shown_ = true;
  ShowObject(gameOverPanel, true);
  const std::string abbreviation = Localization::GetText("abbr.m");
  // An empty translation falls back to kMetre, so 250 metres still reads "250m" and not a bare
  // "250".
  const std::string& metre = abbreviation.empty() ? kMetre : abbreviation;
  SetText(gameOverText, Localization::GetUppercasedText("gameover.reason." + reason));
  SetText(gameOverDistanceText, std::to_string(ride.meters) + metre);
  SetText(gameOverTimeText, RideTimeFormat::ToFormattedRideTimeWithHundredths(ride.time));
  SetText(gameOverCoinText, std::to_string(ride.coins));
  // A best that could not be written is no best: the player is told instead.
  const bool saved = GameManager::lastSaveSucceeded();
  // The improvement holds a single value, so at most one of the two badges shows, and neither does
  // after a failed save.
  ShowObject(bestDistanceBadge, saved && ride.improvement == PlayerData::Score::Improvement::Distance);
  ShowObject(bestTimeBadge, saved && ride.improvement == PlayerData::Score::Improvement::Time);
  ShowObject(notSavedBadge, !saved);
  // This must come after shown_ is set, or Refresh would return early, and before the focus is
  // chosen, because NextShown reads the state that ShowNext sets here.
  Refresh(ride);
  if (EventSystem* es = EventSystem::current()) {
    Button* first = ride.completed && nextButtonClick && NextShown() ? nextButtonClick.get() : retryButton.get();
    if (first) es->SetSelectedGameObject(&first->gameObject());
  }
}

void RideEndPanel::Refresh(const RideState& ride) {
  if (!shown_) return;
  // In a replay the level passed is null: a completed ride still gets the next button, but the
  // panel naming the next level stays hidden.
  ShowNext(ride.completed, GameManager::replaying() ? nullptr : GameManager::nextLevel());
}

void RideEndPanel::ShowNext(bool show, const Level* level) {
  ShowObject(nextButton, show);
  ShowObject(nextLevelPanel, show && level);
  if (show && level) SetText(nextLevelName, LevelName::GetLevelName(*level));
}

bool RideEndPanel::NextShown() const { return nextButton && nextButton->activeSelf(); }

// At most one action runs per call: R is tested first, then Return, then the back key. Return on a
// ride that was not completed leads to Exit.
void RideEndPanel::ReadKeys() {
  UIScript* u = ui();
  if (!u || !shown_) return;
  // R (ride again) and Return to the next level: keyboard ways to the
  // panel's own buttons, beside leaving for the garage.
  // While one of the buttons has the focus, the event system submits Return
  // to it; acting here as well would start a second scene load.
  if (Input::GetKeyDown('r')) u->Restart(false);
  else if ((Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter) ||
            Input::GetKeyDown(KeyCode::JoystickButton0)) &&
           !UIScript::FocusTakesSubmit())
    (u->ride().completed && NextShown()) ? u->Next() : u->Exit();
  else if (UIScript::BackKeyDown()) u->Exit();
}

UIScript* RideEndPanel::ui() const {
  // The interface is looked up on first use and kept; while none is found, each call looks again.
  if (!ui_) ui_.reset(gameObject().GetComponent<UIScript>());
  return ui_.get();
}

ENGINE_REGISTER_COMPONENT(RideEndPanel)

}  // namespace cragway
