/*
 * Shows the running ride on the texts, gauge and markers, and passes pedal presses from the screen
 * and the keyboard on to the ride's PedalInput. Awake first settles which pedal object drives
 * forward and which reverse, because the listeners, the labels and the key handling all work on
 * that pair. Each Update reads the pedal keys if a key changed, then Refresh rewrites only what is
 * out of date. SyncPedals takes over presses that began earlier, and RideEnded lets both pedals go
 * and hides the display.
 */
#include "level/RideHud.h"

#include <vector>

#include "core/KeyBindings.h"
#include "core/Utility.h"
#include "engine/input/Input.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Image.h"
#include "level/PanelHelpers.h"
#include "level/PedalButton.h"
#include "level/UIScript.h"
#include "services/Localization.h"

using namespace engine;
using namespace cragway::panel;

namespace cragway {
namespace {

bool AnyHeld(const std::vector<int>& keys) {
  for (int k : keys)
    if (Input::GetKey(k)) return true;
  return false;
}

bool AnyDown(const std::vector<int>& keys) {
  for (int k : keys)
    if (Input::GetKeyDown(k)) return true;
  return false;
}

bool AnyUp(const std::vector<int>& keys) {
  for (int k : keys)
    if (Input::GetKeyUp(k)) return true;
  return false;
}

RectTransform* RectOf(const Ref<GameObject>& go) {
  GameObject* g = go.get();
  return g ? g->GetComponent<RectTransform>() : nullptr;
}

void Show(const Ref<GameObject>& panel, bool visible) {
  // Comparing first leaves an object that is already in the wanted state alone, which matters for
  // the ghost marker, handled here on every refresh.
  if (GameObject* p = panel.get(); p && p->activeSelf() != visible) p->SetActive(visible);
}

// Lives at namespace scope so that Update can bind a reference to it when there is no interface to
// ask.
const RideState kNoRide{};

}  // namespace

void RideHud::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("leftPedal", leftPedal);
  f.field("rightPedal", rightPedal);
  f.field("gasPedalSprite", gasPedalSprite);
  f.field("brakePedalSprite", brakePedalSprite);
  f.field("hudPanel", hudPanel);
  f.field("coinsText", coinsText);
  f.field("distanceText", distanceText);
  f.field("timeText", timeText);
  f.field("fuelGauge", fuelGauge);
  f.field("positionMarker", positionMarker);
  f.field("ghostPositionMarker", ghostPositionMarker);
  f.field("bestDistanceMarker", bestDistanceMarker);
  f.field("goalMarker", goalMarker);
}

int32_t RideHud::NextCoinCount(int32_t shown, int32_t target) {
  if (shown >= target) return shown;
  // Moves a fifth of the gap plus one, so the counter runs fast at first and still advances when
  // the gap is below five. From -1 towards 10 it shows 2, 4, 6, 7, 8, 9, 10.
  int32_t next = shown + (target - shown) / 5 + 1;
  return next > target ? target : next;
}

void RideHud::Awake() {
  SetUpPedals();
  // The span is measured from the authored positions, so this has to happen before
  // RefreshProgressBar first moves the position marker. If either marker is missing the span stays
  // 0.
  if (RectTransform* pos = RectOf(positionMarker))
    if (RectTransform* goal = RectOf(goalMarker)) progressLength = goal->anchoredPosition().x - pos->anchoredPosition().x;
  Show(hudPanel, true);
  LocalizedBehaviour::Awake();  // texts last: they may fill what is above
}

void RideHud::OnLanguageChanged(LanguageService&) {
  std::string m = Localization::GetText("abbr.m");
  metreAbbreviation = m.empty() ? "m" : m;
  // Each pedal says what it does after the inversion setting.
  auto labelPedal = [](const Ref<PedalButton>& pedal, const char* key) {
    PedalButton* p = pedal.get();
    if (!p) return;
    std::vector<Text*> texts;
    p->gameObject().GetComponentsInChildren<Text>(texts, true);
    // Only texts on objects named "Label" are changed; other texts under the pedal keep their
    // content.
    for (Text* t : texts)
      if (t->gameObject().name() == "Label") t->setText(Localization::GetText(key));
  };
  labelPedal(forwardPedal, "pedal.gas");
  labelPedal(reversePedal, "pedal.brake");
}

void RideHud::SetUpPedals() {
  // The setting is read once per Awake. When it is nonzero the left pedal becomes the forward one
  // and gets the gas picture, and the right one becomes the brake.
  const bool inverted = PlayerPrefs::GetInt("InvertedAcceleration", 0) != 0;
  GameObject* forward = (inverted ? leftPedal : rightPedal).get();
  GameObject* reverse = (inverted ? rightPedal : leftPedal).get();
  // The keys keep their meaning when the pedals on screen trade sides.
  forwardKeys_ = KeyBindings::Keys(KeyAction::Gas);
  reverseKeys_ = KeyBindings::Keys(KeyAction::Brake);
  forwardPedal.reset(forward ? forward->GetComponent<PedalButton>() : nullptr);
  reversePedal.reset(reverse ? reverse->GetComponent<PedalButton>() : nullptr);
  auto picture = [](GameObject* pedal, const std::shared_ptr<Sprite>& sprite) {
    if (!pedal || !sprite) return;
    if (auto* image = pedal->GetComponent<Image>()) image->sprite = sprite;
  };
  picture(forward, gasPedalSprite);
  picture(reverse, brakePedalSprite);
  Ref<RideHud> self(this);
  // The helper borrows self by reference, but each listener copies the Ref, so nothing points at
  // this local after SetUpPedals returns.
  auto hook = [&self](PedalButton* p, Pedal pedal) {
    if (!p) return;
    p->onDown.AddListener([self, pedal] { if (RideHud* h = self.get()) h->OnScreenPedal(pedal, true); });
    p->onUp.AddListener([self, pedal] { if (RideHud* h = self.get()) h->OnScreenPedal(pedal, false); });
  };
  hook(forwardPedal.get(), Pedal::Forward);
  hook(reversePedal.get(), Pedal::Reverse);
}

void RideHud::OnScreenPedal(Pedal pedal, bool held) {
  if (PedalInput* input = ui() ? ui()->pedals() : nullptr) input->Set(PedalSource::Screen, pedal, held);
}

void RideHud::SyncPedals() {
  PedalInput* input = ui() ? ui()->pedals() : nullptr;
  if (!input) return;
  const PedalButton* f = forwardPedal.get();
  const PedalButton* r = reversePedal.get();
  // This overwrites both screen pedals, also with "not held"; a missing pedal counts as not
  // pressed.
  input->Set(PedalSource::Screen, f && f->pointerPressed(), r && r->pointerPressed());
  // So does a pedal key held through the loading (it went down before there was a ride to drive).
  auto hold = [&](const Ref<PedalButton>& button, const std::vector<int>& keys, Pedal pedal) {
    // Keys can only add a press here: a pedal whose keys are all up keeps its state in the input.
    if (!AnyHeld(keys)) return;
    input->Set(PedalSource::Keys, pedal, true);
    if (PedalButton* p = button.get()) p->SetKeyHeld(true);
  };
  hold(forwardPedal, forwardKeys_, Pedal::Forward);
  hold(reversePedal, reverseKeys_, Pedal::Reverse);
}

void RideHud::RideEnded() {
  if (PedalButton* p = forwardPedal.get()) {
    // A pedal button takes pointer presses and key holds separately, so both have to be ended.
    p->Release();
    p->SetKeyHeld(false);
  }
  if (PedalButton* p = reversePedal.get()) {
    p->Release();
    p->SetKeyHeld(false);
  }
  Show(hudPanel, false);
}

void RideHud::Update() {
  const RideState& ride = ui() ? ui()->ride() : kNoRide;
  // Key presses and releases matter only in a frame where some key changed. The tests for the
  // interface and its pedals must stay, because ReadPedalKeys dereferences both unchecked.
  if (ui() && ui()->pedals() && (Input::anyKeyDown() || Input::anyKeyUp())) ReadPedalKeys(ride);
  Refresh(ride);
}

void RideHud::ReadPedalKeys(const RideState& ride) {
  PedalInput& input = *ui()->pedals();
  if (ui()->gameEnded()) return;
  // A pedal key presses its pedal, except while paused or out of fuel;
  // letting go of the last key of a pedal always lifts it, so that no
  // pedal stays held by a key released meanwhile.
  const bool blocked = ride.paused || ride.outOfFuel;
  auto read = [&](const Ref<PedalButton>& button, const std::vector<int>& keys, Pedal pedal) {
    // Only the moment of pressing counts: a key pressed while blocked and still held afterwards
    // does nothing here until it is pressed again.
    if (!blocked && AnyDown(keys)) {
      input.Set(PedalSource::Keys, pedal, true);
    } else if (AnyUp(keys) && !AnyHeld(keys)) {
      // With two keys bound to the gas, letting go of one while the other is down keeps the pedal
      // pressed; the last one lifts it.
      input.Set(PedalSource::Keys, pedal, false);
    } else {
      return;
    }
    // The button is given the state stored in the input, so picture and input agree after either
    // branch.
    if (PedalButton* p = button.get()) p->SetKeyHeld(input.held(PedalSource::Keys, pedal));
  };
  read(forwardPedal, forwardKeys_, Pedal::Forward);
  read(reversePedal, reverseKeys_, Pedal::Reverse);
}

void RideHud::Refresh(const RideState& ride) {
  // A finished ride shows its exact time in hundredths. While riding, the text changes only once
  // 0.1 s has passed since the last write: after 12.30, a time of 12.35 writes nothing and 12.45
  // does. The starting value of -1 forces the first write.
  if (ride.finished) {
    if (!timeLabel_.Current(timeText.get(), ride.time, "hundredths"))
      timeLabel_.Write(timeText.get(), ride.time, "hundredths",
                       RideTimeFormat::ToFormattedRideTimeWithHundredths(ride.time));
  } else if (ride.time - smoothTime >= 0.1f || smoothTime < 0) {
    smoothTime = ride.time;
    timeLabel_.Write(timeText.get(), ride.time, "tenths", RideTimeFormat::ToFormattedRideTimeWithTenths(ride.time));
  }
  if (auto* gauge = fuelGaugeScript_.Get(fuelGauge)) gauge->value = ride.fuel;
  if (auto* gauge = gaugeScript_.Get(fuelGauge)) gauge->value = ride.fuel;
  // The counter starts at -1, so its first step already follows the rule.
  if (smoothCoins < ride.coins) {
    // One step is taken per refresh, and the text is left alone once the counter has caught up.
    smoothCoins = NextCoinCount(smoothCoins, ride.coins);
    SetText(coinsText, std::to_string(smoothCoins));
  }
  // The abbreviation is part of the comparison, so a change of language rewrites the distance even
  // while the metres stand still.
  if (!distanceLabel_.Current(distanceText.get(), ride.meters, metreAbbreviation))
    distanceLabel_.Write(distanceText.get(), ride.meters, metreAbbreviation,
                         std::to_string(ride.meters) + metreAbbreviation);
  RefreshProgressBar(ride);
}

void RideHud::RefreshProgressBar(const RideState& ride) {
  // Positions are all measured back from the goal marker, so without it the bar is left as it is.
  RectTransform* goal = markerRects_[0].Get(goalMarker);
  if (!goal) return;
  const float goalX = goal->anchoredPosition().x;
  auto place = [&](const Ref<GameObject>& marker, ComponentCache<RectTransform>& cache, float p) {
    if (RectTransform* rt = cache.Get(marker)) {
      Vec2 a = rt->anchoredPosition();
      // Progress 1 lands on the goal and 0 a full span before it. With the goal at 300 and a span
      // of 400, progress 0.25 gives 300 - 400 * 0.75 = 0.
      const float x = goalX - progressLength * (1 - p);
      if (a.x != x) rt->setAnchoredPosition({x, a.y});
    }
  };
  place(positionMarker, markerRects_[1], ride.progress);
  place(bestDistanceMarker, markerRects_[2], ride.bestProgress);
  // A negative ghost progress means there is no ghost to show: its marker is hidden and not moved.
  Show(ghostPositionMarker, ride.ghostProgess >= 0);
  if (ride.ghostProgess >= 0) place(ghostPositionMarker, markerRects_[3], ride.ghostProgess);
}

bool RideHud::Label::Current(const Text* text, double number, std::string_view unit) const {
  // Comparing the text's present content with written_ catches a write by other code, even when
  // number and unit are unchanged.
  return text && text == text_ && number == number_ && unit == unit_ && text->text() == written_;
}

void RideHud::Label::Write(Text* text, double number, std::string_view unit, std::string value) {
  if (!text) return;
  // An equal string is not set again, but the record below is still updated so that Current holds
  // next time.
  if (text->text() != value) text->setText(value);
  text_ = text;
  number_ = number;
  unit_ = unit;
  written_ = std::move(value);
}

UIScript* RideHud::ui() const {
  if (!ui_) ui_.reset(gameObject().GetComponent<UIScript>());
  return ui_.get();
}

ENGINE_REGISTER_COMPONENT(RideHud)

}  // namespace cragway
