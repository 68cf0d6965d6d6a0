#include "level/UIScript.h"

#include <cstdlib>

#include "core/ComponentCache.h"
#include "core/GameServices.h"
#include "core/GameSettings.h"
#include "core/Utility.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "level/FuelGaugeScript.h"
#include "level/GaugeScript.h"
#include "level/LevelManager.h"
#include "level/PedalButton.h"
#include "level/RefuelOffers.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "vehicles/CarScript.h"

using namespace engine;

namespace cragway {
namespace {

bool AnyHeld(std::initializer_list<int> keys) {
  for (int k : keys)
    if (Input::GetKey(k)) return true;
  return false;
}

bool AnyDown(std::initializer_list<int> keys) {
  for (int k : keys)
    if (Input::GetKeyDown(k)) return true;
  return false;
}

bool AnyUp(std::initializer_list<int> keys) {
  for (int k : keys)
    if (Input::GetKeyUp(k)) return true;
  return false;
}

constexpr std::initializer_list<int> kForwardKeys = {KeyCode::RightArrow, KeyCode::D, KeyCode::UpArrow,
                                                     KeyCode::RightShift};
constexpr std::initializer_list<int> kReverseKeys = {KeyCode::LeftArrow, KeyCode::A, KeyCode::DownArrow,
                                                     KeyCode::LeftShift};

constexpr const char* kRefuelPlacement = "refuel";

RectTransform* RectOf(const Ref<GameObject>& go) {
  GameObject* g = go.get();
  return g ? g->GetComponent<RectTransform>() : nullptr;
}

// Button clicks reach this interface only while it exists.
void OnClick(const Ref<Button>& button, UIScript* ui, void (UIScript::*action)()) {
  Button* b = button.get();
  if (!b) return;
  Ref<UIScript> self(ui);
  b->onClick.AddListener([self, action] {
    if (UIScript* u = self.get(); u && !u->destroyPending()) (u->*action)();
  });
}

}  // namespace

void UIScript::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("leftPedal", leftPedal);
  f.field("rightPedal", rightPedal);
  f.field("hudPanel", hudPanel);
  f.field("coinsText", coinsText);
  f.field("distanceText", distanceText);
  f.field("timeText", timeText);
  f.field("fuelGauge", fuelGauge);
  f.field("positionMarker", positionMarker);
  f.field("ghostPositionMarker", ghostPositionMarker);
  f.field("bestDistanceMarker", bestDistanceMarker);
  f.field("goalMarker", goalMarker);
  f.field("pausePanel", pausePanel);
  f.field("refuelPromptPanel", refuelPromptPanel);
  f.field("fuelLowText", fuelLowText);
  f.field("refuelWatchAdButton", refuelWatchAdButton);
  f.field("refuelPromptWatchAdButton", refuelPromptWatchAdButton);
  f.field("refuelPromptWatchAdArrow", refuelPromptWatchAdArrow);
  f.field("refuelJamsText", refuelJamsText);
  f.field("refuelPromptJamsText", refuelPromptJamsText);
  f.field("gameOverPanel", gameOverPanel);
  f.field("gameOverText", gameOverText);
  f.field("gameOverDistanceText", gameOverDistanceText);
  f.field("gameOverTimeText", gameOverTimeText);
  f.field("gameOverCoinText", gameOverCoinText);
  f.field("bestDistanceBadge", bestDistanceBadge);
  f.field("bestTimeBadge", bestTimeBadge);
  f.field("mobileInstructionsPanel", mobileInstructionsPanel);
  f.field("desktopInstructionsPanel", desktopInstructionsPanel);
  f.field("tvInstructionsPanel", tvInstructionsPanel);
  f.field("mobileInstructionsAnimator", mobileInstructionsAnimator);
  f.field("desktopInstructionsAnimator", desktopInstructionsAnimator);
  f.field("tvInstructionsAnimator", tvInstructionsAnimator);
  f.field("pauseButton", pauseButton);
  f.field("resumeButton", resumeButton);
  f.field("restartButton", restartButton);
  f.field("giveUpButton", giveUpButton);
  f.field("refuelJamsButton", refuelJamsButton);
  f.field("refuelWatchAdClick", refuelWatchAdClick);
  f.field("refuelPromptJamsButton", refuelPromptJamsButton);
  f.field("refuelPromptWatchAdClick", refuelPromptWatchAdClick);
  f.field("refuelPromptGiveUpButton", refuelPromptGiveUpButton);
  f.field("retryButton", retryButton);
  f.field("exitButton", exitButton);
  f.field("nextButtonClick", nextButtonClick);
  f.field("nextButton", nextButton);
  f.field("nextLevelPanel", nextLevelPanel);
  f.field("nextLevelName", nextLevelName);
}

int32_t UIScript::NextCoinCount(int32_t shown, int32_t target) {
  if (shown >= target) return shown;
  int32_t next = shown + (target - shown) / 5 + 1;
  return next > target ? target : next;
}

void UIScript::Awake() {
  SetUpPedals();
  WireButtons();
  if (RectTransform* pos = RectOf(positionMarker))
    if (RectTransform* goal = RectOf(goalMarker)) progressLength = goal->anchoredPosition().x - pos->anchoredPosition().x;
  if (GameManager::vehicle()) refuelGemsBase = GameServices::remoteConfiguration().refuelGems;
  refuelGems = refuelGemsBase;
  Show(pausePanel, false);
  Show(refuelPromptPanel, false);
  Show(fuelLowText, false);
  Show(gameOverPanel, false);
  Show(mobileInstructionsPanel, false);
  Show(desktopInstructionsPanel, false);
  Show(tvInstructionsPanel, false);
  Show(bestDistanceBadge, false);
  Show(bestTimeBadge, false);
  Show(nextButton, false);
  Show(nextLevelPanel, false);
  Show(hudPanel, true);
  if (const char* p = std::getenv("CRAGWAY_UI_PREVIEW")) preview_ = p;
  LocalizedBehaviour::Awake();  // texts last: they may fill what is above
}

void UIScript::OnLanguageChanged(LanguageService&) {
  std::string m = Localization::GetText("abbr.m");
  metreAbbreviation = m.empty() ? "m" : m;
  SetText(distanceText, std::to_string(meters) + metreAbbreviation);
  // Each pedal says what it does after the inversion setting.
  auto labelPedal = [](const Ref<PedalButton>& pedal, const char* key) {
    PedalButton* p = pedal.get();
    if (!p) return;
    std::vector<Text*> texts;
    p->gameObject().GetComponentsInChildren<Text>(texts, true);
    for (Text* t : texts)
      if (t->gameObject().name() == "Label") t->setText(Localization::GetText(key));
  };
  labelPedal(forwardPedal, "pedal.gas");
  labelPedal(reversePedal, "pedal.brake");
}

void UIScript::SetUpPedals() {
  const bool inverted = PlayerPrefs::GetInt("InvertedAcceleration", 0) != 0;
  GameObject* forward = (inverted ? leftPedal : rightPedal).get();
  GameObject* reverse = (inverted ? rightPedal : leftPedal).get();
  forwardPedal.reset(forward ? forward->GetComponent<PedalButton>() : nullptr);
  reversePedal.reset(reverse ? reverse->GetComponent<PedalButton>() : nullptr);
  Ref<UIScript> self(this);
  if (PedalButton* p = forwardPedal.get()) {
    p->onDown.AddListener([self] { if (UIScript* u = self.get()) u->OnForwardPedalDown(); });
    p->onUp.AddListener([self] { if (UIScript* u = self.get()) u->OnForwardPedalUp(); });
  }
  if (PedalButton* p = reversePedal.get()) {
    p->onDown.AddListener([self] { if (UIScript* u = self.get()) u->OnReversePedalDown(); });
    p->onUp.AddListener([self] { if (UIScript* u = self.get()) u->OnReversePedalUp(); });
  }
}

void UIScript::WireButtons() {
  OnClick(pauseButton, this, &UIScript::Pause);
  OnClick(resumeButton, this, &UIScript::Resume);
  Ref<UIScript> self(this);
  if (Button* b = restartButton.get())  // a restart in the middle of a ride saves it first
    b->onClick.AddListener([self] { if (UIScript* u = self.get()) u->Restart(true); });
  if (Button* b = retryButton.get())  // the ride of the result panel is already saved
    b->onClick.AddListener([self] { if (UIScript* u = self.get()) u->Restart(false); });
  OnClick(giveUpButton, this, &UIScript::GiveUp);
  OnClick(refuelJamsButton, this, &UIScript::RefuelWithJams);
  OnClick(refuelPromptJamsButton, this, &UIScript::RefuelWithJams);
  OnClick(refuelWatchAdClick, this, &UIScript::RefuelWithAd);
  OnClick(refuelPromptWatchAdClick, this, &UIScript::RefuelWithAd);
  OnClick(refuelPromptGiveUpButton, this, &UIScript::GiveUp);
  OnClick(exitButton, this, &UIScript::Exit);
  OnClick(nextButtonClick, this, &UIScript::Next);
}

void UIScript::Update() {
  // Every key action starts with a key going down or up this frame.
  const bool keysChanged = levelManager && (Input::anyKeyDown() || Input::anyKeyUp());
  if (keysChanged) ReadPedalKeys();
  if (go || stop) HideInstructions();
  Refresh();
  if (keysChanged && levelManager) ReadKeys();
  if (!preview_.empty() && !previewApplied_) ApplyPreview();
}

void UIScript::ReadPedalKeys() {
  LevelManager* lm = levelManager.get();
  if (gameEnded || lm->paused() || outOfFuel) return;
  // Pressing a key presses its pedal as a pointer would; releasing the
  // last key of a pedal lifts it.
  if (PedalButton* p = forwardPedal.get()) {
    if (AnyDown(kForwardKeys)) p->Press();
    else if (AnyUp(kForwardKeys) && !AnyHeld(kForwardKeys)) p->Release();
  }
  if (PedalButton* p = reversePedal.get()) {
    if (AnyDown(kReverseKeys)) p->Press();
    else if (AnyUp(kReverseKeys) && !AnyHeld(kReverseKeys)) p->Release();
  }
}

void UIScript::ReadKeys() {
  LevelManager* lm = levelManager.get();
  if (gameEnded) {
    if (Input::GetKeyDown('r')) Restart(false);
    else if (AnyDown({KeyCode::Return, KeyCode::KeypadEnter, KeyCode::JoystickButton0}))
      (completed && nextButton && nextButton->activeSelf()) ? Next() : Exit();
    else if (Input::GetKeyDown(KeyCode::Escape)) Exit();
    return;
  }
  if (AnyDown({KeyCode::Escape, 'p'})) {
    lm->paused() ? Resume() : Pause();
    return;
  }
  if (Input::GetKeyDown(KeyCode::JoystickButton0) && GameServices::device().isAndroidTV()) {
    if (lm->paused()) GiveUp();
    return;
  }
  if (lm->paused()) return;
  if (Input::GetKeyDown('r') && (fuelLow || outOfFuel)) RefuelWithJams();
  else if (outOfFuel && AnyDown({KeyCode::Return, KeyCode::KeypadEnter})) GiveUp();
}

void UIScript::Refresh() {
  if (finished) {
    if (!timeLabel_.Current(timeText.get(), time, "hundredths"))
      timeLabel_.Write(timeText.get(), time, "hundredths", RideTimeFormat::ToFormattedRideTimeWithHundredths(time));
  } else if (time - smoothTime >= 0.1f || smoothTime < 0) {
    smoothTime = time;
    timeLabel_.Write(timeText.get(), time, "tenths", RideTimeFormat::ToFormattedRideTimeWithTenths(time));
  }
  if (auto* gauge = fuelGaugeScript_.Get(fuelGauge)) gauge->value = fuel;
  if (auto* gauge = gaugeScript_.Get(fuelGauge)) gauge->value = fuel;
  if (fuelLow != smoothFuelLow) {
    Show(fuelLowText, fuelLow && !outOfFuel);
    SetText(refuelJamsText, std::to_string(refuelGems));
    SetText(refuelPromptJamsText, std::to_string(refuelGems));
    const bool ads = refuelAds && RefuelOffers::Get().IsRewardedReady(kRefuelPlacement);
    Show(refuelWatchAdButton, ads);
    Show(refuelPromptWatchAdButton, ads);
    Show(refuelPromptWatchAdArrow, ads);
    smoothFuelLow = fuelLow;
  }
  // The low-fuel strip gives way to the prompt once the tank is empty.
  if (outOfFuel) Show(fuelLowText, false);
  Show(refuelPromptPanel, outOfFuel && !gameEnded);
  if (smoothCoins < coins) {
    smoothCoins = smoothCoins < 0 ? 0 : NextCoinCount(smoothCoins, coins);
    SetText(coinsText, std::to_string(smoothCoins));
  }
  if (!distanceLabel_.Current(distanceText.get(), meters, metreAbbreviation))
    distanceLabel_.Write(distanceText.get(), meters, metreAbbreviation,
                         std::to_string(meters) + metreAbbreviation);
  RefreshProgressBar();
}

void UIScript::RefreshProgressBar() {
  RectTransform* goal = markerRects_[0].Get(goalMarker);
  if (!goal) return;
  const float goalX = goal->anchoredPosition().x;
  auto place = [&](const Ref<GameObject>& marker, ComponentCache<RectTransform>& cache, float p) {
    if (RectTransform* rt = cache.Get(marker)) {
      Vec2 a = rt->anchoredPosition();
      const float x = goalX - progressLength * (1 - p);
      if (a.x != x) rt->setAnchoredPosition({x, a.y});
    }
  };
  place(positionMarker, markerRects_[1], progress);
  place(bestDistanceMarker, markerRects_[2], bestProgress);
  Show(ghostPositionMarker, ghostProgess >= 0);
  if (ghostProgess >= 0) place(ghostPositionMarker, markerRects_[3], ghostProgess);
}

void UIScript::Pause() {
  LevelManager* lm = levelManager.get();
  if (!lm || gameEnded) return;
  Show(pausePanel, true);
  lm->Pause();
  AudioManager::PlayClick();
  // The online event log comes later; the "pause" event is dropped until then.
  if (EventSystem* es = EventSystem::current(); es && resumeButton)
    es->SetSelectedGameObject(&resumeButton->gameObject());
}

void UIScript::Resume() {
  Show(pausePanel, false);
  if (LevelManager* lm = levelManager.get()) lm->Resume();
  AudioManager::PlayClick();
}

void UIScript::Restart(bool save) {
  AudioManager::PlayClick();
  // No post-roll advertisement is ever due while there is no ads service.
  if (LevelManager* lm = levelManager.get()) lm->Restart(save && !gameEnded);
}

void UIScript::GiveUp() {
  Show(pausePanel, false);
  if (LevelManager* lm = levelManager.get()) lm->GameOver();
  AudioManager::PlayClick();
}

void UIScript::RefuelWithJams() {
  RefuelOffers::Get().CustomEvent("refuel.jams");
  if (refuelGems > 0 && GameManager::SpendJams(refuelGems, true)) {
    refuelGems = RefuelOffers::NextGemPrice(refuelGems, refuelGemsBase);
    RefuelPaid();
  }
  AudioManager::PlayClick();
}

void UIScript::RefuelWithAd() {
  LevelManager* lm = levelManager.get();
  if (!lm) return;
  lm->Pause();
  Ref<UIScript> self(this);
  RefuelOffers::Get().ShowRewarded(kRefuelPlacement, [self](bool completed) {
    UIScript* u = self.get();
    if (!u) return;
    if (completed) {
      u->refuelAds = false;
      u->RefuelPaid();
    }
    if (LevelManager* l = u->levelManager.get()) l->Resume();
  });
}

void UIScript::RefuelPaid() {
  if (LevelManager* lm = levelManager.get()) lm->Refuel(true);
  // The prompt texts show the new price at once.
  SetText(refuelJamsText, std::to_string(refuelGems));
  SetText(refuelPromptJamsText, std::to_string(refuelGems));
}

void UIScript::Exit() {
  AudioManager::PlayClick();
  if (LevelManager* lm = levelManager.get()) lm->Menu(MenuTarget::Garage);
}

void UIScript::Next() {
  AudioManager::PlayClick();
  if (LevelManager* lm = levelManager.get())
    lm->Menu(GameManager::replaying() ? MenuTarget::World : MenuTarget::NextLevel);
}

void UIScript::ShowNext(bool show, const Level* level) {
  Show(nextButton, show);
  Show(nextLevelPanel, show && level);
  if (show && level) SetText(nextLevelName, LevelName::GetLevelName(*level));
}

void UIScript::GameDidEnd(const std::string& reason) {
  gameEnded = true;
  if (PedalButton* p = forwardPedal.get()) p->Release();
  if (PedalButton* p = reversePedal.get()) p->Release();
  go = stop = false;
  Show(hudPanel, false);
  Show(pausePanel, false);
  Show(refuelPromptPanel, false);
  Show(fuelLowText, false);
  Show(gameOverPanel, true);
  SetText(gameOverText, Localization::GetUppercasedText("gameover.reason." + reason));
  SetText(gameOverDistanceText, std::to_string(meters) + metreAbbreviation);
  SetText(gameOverTimeText, RideTimeFormat::ToFormattedRideTimeWithHundredths(time));
  SetText(gameOverCoinText, std::to_string(coins));
  Show(bestDistanceBadge, improvement == PlayerData::Score::Improvement::Distance);
  Show(bestTimeBadge, improvement == PlayerData::Score::Improvement::Time);
  ShowNext(completed, GameManager::replaying() ? nullptr : GameManager::nextLevel());
  if (EventSystem* es = EventSystem::current()) {
    Button* first = completed && nextButtonClick && nextButton && nextButton->activeSelf() ? nextButtonClick.get()
                                                                                             : retryButton.get();
    if (first) es->SetSelectedGameObject(&first->gameObject());
  }
}

void UIScript::ShowInstructions() {
  // The television check decides; the tutorial's own instructions come later.
  ShowInstructions(GameServices::device().isAndroidTV() ? InstructionType::TV : InstructionType::Mobile);
}

void UIScript::ShowInstructions(InstructionType type) {
  switch (type) {
    case InstructionType::Mobile:
      Show(mobileInstructionsPanel, true);
      instructionsAnimator = mobileInstructionsAnimator;
      break;
    case InstructionType::Desktop:
      Show(desktopInstructionsPanel, true);
      instructionsAnimator = desktopInstructionsAnimator;
      break;
    case InstructionType::TV:
      Show(tvInstructionsPanel, true);
      instructionsAnimator = tvInstructionsAnimator;
      break;
  }
}

void UIScript::HideInstructions() {
  if (Animator* a = instructionsAnimator.get()) a->SetBool("Hidden", true);
  instructionsAnimator.reset();
}

void UIScript::TakePicture(GameObject*) { ++pictureRequests; }

void UIScript::OnApplicationPause(bool paused) {
  if (LevelManager* lm = levelManager.get(); paused && lm && lm->racing() && !lm->paused()) Pause();
}

// A screenshot run may ask (CRAGWAY_UI_PREVIEW) to see the interface in a
// state that needs a player: "pause" pauses once the ride has gone 40 m,
// "fuel" empties the tank there and "lowfuel" leaves two seconds of throttle.
void UIScript::ApplyPreview() {
  LevelManager* lm = levelManager.get();
  if (!lm || !lm->racing() || meters < 40) return;
  previewApplied_ = true;
  if (preview_ == "pause") {
    Pause();
  } else if (preview_ == "fuel") {
    if (CarScript* car = lm->carScript.get()) car->remainingFuel = 0;
  } else if (preview_ == "lowfuel") {
    if (CarScript* car = lm->carScript.get()) car->remainingFuel = 2 * car->fuelConsumptionActive;
  } else {
    Log::Warning("CRAGWAY_UI_PREVIEW: unknown state '" + preview_ + "' (pause, fuel or lowfuel)");
  }
}

bool UIScript::Label::Current(const Text* text, double number, std::string_view unit) const {
  return text && text == text_ && number == number_ && unit == unit_ && text->text() == written_;
}

void UIScript::Label::Write(Text* text, double number, std::string_view unit, std::string value) {
  if (!text) return;
  if (text->text() != value) text->setText(value);
  text_ = text;
  number_ = number;
  unit_ = unit;
  written_ = std::move(value);
}

void UIScript::SetText(const Ref<Text>& text, const std::string& value) {
  if (Text* t = text.get(); t && t->text() != value) t->setText(value);
}

void UIScript::Show(const Ref<GameObject>& panel, bool visible) {
  if (GameObject* p = panel.get(); p && p->activeSelf() != visible) p->SetActive(visible);
}

ENGINE_REGISTER_COMPONENT(UIScript)

}  // namespace cragway
