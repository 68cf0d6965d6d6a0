#include "level/UIScript.h"

#include <cctype>
#include <cmath>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/Utility.h"
#include "engine/input/Input.h"
#include "level/LevelManager.h"

using namespace engine;

namespace cragway {
namespace {

bool AnyHeld(std::initializer_list<int> keys) {
  for (int k : keys)
    if (Input::GetKey(k)) return true;
  return false;
}

bool AnyChanged(std::initializer_list<int> keys) {
  for (int k : keys)
    if (Input::GetKeyDown(k) || Input::GetKeyUp(k)) return true;
  return false;
}

bool AnyDown(std::initializer_list<int> keys) {
  for (int k : keys)
    if (Input::GetKeyDown(k)) return true;
  return false;
}

constexpr std::initializer_list<int> kForwardKeys = {KeyCode::RightArrow, KeyCode::D, KeyCode::UpArrow,
                                                     KeyCode::RightShift};
constexpr std::initializer_list<int> kReverseKeys = {KeyCode::LeftArrow, KeyCode::A, KeyCode::DownArrow,
                                                     KeyCode::LeftShift};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ReasonFallback(const std::string& reason) {
  if (reason == "finish") return "Finished!";
  if (reason == "crash") return "Crashed";
  if (reason == "fuel") return "Out of fuel";
  return "Gave up";
}

}  // namespace

void UIScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("hudPanel", hudPanel);
  f.field("pausePanel", pausePanel);
  f.field("gameOverPanel", gameOverPanel);
  f.field("instructionsPanel", instructionsPanel);
  f.field("distanceText", distanceText);
  f.field("timeText", timeText);
  f.field("coinsText", coinsText);
  f.field("fuelText", fuelText);
  f.field("progressText", progressText);
  f.field("fuelLowText", fuelLowText);
  f.field("gameOverText", gameOverText);
  f.field("gameOverDistanceText", gameOverDistanceText);
  f.field("gameOverTimeText", gameOverTimeText);
  f.field("gameOverCoinText", gameOverCoinText);
  f.field("gameOverBadgeText", gameOverBadgeText);
}

std::string UIScript::Localized(const std::string& key, const std::string& fallback) {
  std::string text = GameServices::texts().GetText(key);
  return text.empty() || text == key ? fallback : text;
}

int32_t UIScript::NextCoinCount(int32_t shown, int32_t target) {
  if (shown >= target) return shown;
  int32_t next = shown + (target - shown) / 5 + 1;
  return next > target ? target : next;
}

void UIScript::Awake() {
  metreAbbreviation = Localized("abbr.m", "m");
  Show(pausePanel, false);
  Show(gameOverPanel, false);
  Show(instructionsPanel, false);
  Show(hudPanel, true);
}

void UIScript::Update() {
  ReadPedalKeys();
  if (go || stop) HideInstructions();
  if (levelManager) ReadKeys();
  Refresh();
}

void UIScript::ReadPedalKeys() {
  if (gameEnded) return;
  if (LevelManager* lm = levelManager.get(); lm && lm->paused()) return;
  if (AnyChanged(kForwardKeys)) go = AnyHeld(kForwardKeys);
  if (AnyChanged(kReverseKeys)) stop = AnyHeld(kReverseKeys);
}

void UIScript::ReadKeys() {
  if (gameEnded) {
    if (Input::GetKeyDown('r')) Restart(false);
    else if (AnyDown({KeyCode::Return, KeyCode::KeypadEnter, KeyCode::JoystickButton0})) NextLevel();
    else if (Input::GetKeyDown(KeyCode::Escape)) Exit();
    return;
  }
  LevelManager* lm = levelManager.get();
  if (Input::GetKeyDown('p')) {
    if (lm->paused()) Resume();
    else Pause();
  } else if (Input::GetKeyDown(KeyCode::Escape)) {
    GiveUp();
  }
}

void UIScript::Refresh() {
  if (finished) {
    SetText(timeText, RideTimeFormat::ToFormattedRideTimeWithHundredths(time));
  } else if (time - smoothTime >= 0.1f || smoothTime < 0) {
    smoothTime = time;
    SetText(timeText, RideTimeFormat::ToFormattedRideTimeWithTenths(time));
  }
  SetText(fuelText, Localized("hud.fuel", "Fuel") + " " + std::to_string(static_cast<int>(std::ceil(fuel * 100))) + "%");
  if (smoothCoins < coins) {
    smoothCoins = smoothCoins < 0 ? 0 : NextCoinCount(smoothCoins, coins);
    SetText(coinsText, std::to_string(smoothCoins));
  }
  SetText(distanceText, std::to_string(meters) + metreAbbreviation);
  SetText(progressText, std::to_string(static_cast<int>(std::floor(progress * 100))) + "%");
  std::string warning;
  if (outOfFuel) warning = Localized("hud.outOfFuel", "Out of fuel! Esc gives up");
  else if (fuelLow) warning = Localized("hud.fuelLow", "Fuel low!");
  SetText(fuelLowText, warning);
}

void UIScript::Pause() {
  LevelManager* lm = levelManager.get();
  if (!lm || gameEnded) return;
  Show(pausePanel, true);
  lm->Pause();
}

void UIScript::Resume() {
  LevelManager* lm = levelManager.get();
  Show(pausePanel, false);
  if (lm) lm->Resume();
}

void UIScript::Restart(bool save) {
  if (LevelManager* lm = levelManager.get()) lm->Restart(save);
}

void UIScript::GiveUp() {
  Show(pausePanel, false);
  if (LevelManager* lm = levelManager.get()) lm->GameOver();
}

void UIScript::NextLevel() {
  if (LevelManager* lm = levelManager.get()) lm->Menu(MenuTarget::NextLevel);
}

void UIScript::Exit() {
  if (LevelManager* lm = levelManager.get()) lm->Menu(MenuTarget::World);
}

void UIScript::GameDidEnd(const std::string& reason) {
  gameEnded = true;
  go = stop = false;
  Show(hudPanel, false);
  Show(pausePanel, false);
  Show(gameOverPanel, true);
  SetText(gameOverText, Upper(Localized("gameover.reason." + reason, ReasonFallback(reason))));
  SetText(gameOverDistanceText, std::to_string(meters) + metreAbbreviation);
  SetText(gameOverTimeText, RideTimeFormat::ToFormattedRideTimeWithHundredths(time));
  SetText(gameOverCoinText, std::to_string(coins));
  std::string badge;
  if (improvement == PlayerData::Score::Improvement::Distance) badge = Localized("gameover.bestDistance", "New best distance!");
  else if (improvement == PlayerData::Score::Improvement::Time) badge = Localized("gameover.bestTime", "New best time!");
  SetText(gameOverBadgeText, badge);
}

void UIScript::ShowInstructions() {
  // The television check comes with the device services; until then a
  // desktop shows the keys.
  ShowInstructions(GameServices::device().isAndroidTV() ? InstructionType::TV : InstructionType::Desktop);
}

void UIScript::ShowInstructions(InstructionType type) {
  if (type != InstructionType::Mobile && type != InstructionType::Desktop && type != InstructionType::TV) return;
  Show(instructionsPanel, true);
}

void UIScript::HideInstructions() { Show(instructionsPanel, false); }

void UIScript::TakePicture(GameObject*) { ++pictureRequests; }

void UIScript::OnApplicationPause(bool paused) {
  if (LevelManager* lm = levelManager.get(); paused && lm && lm->racing() && !lm->paused()) Pause();
}

void UIScript::SetText(const Ref<Text>& text, const std::string& value) {
  if (Text* t = text.get(); t && t->text() != value) t->setText(value);
}

void UIScript::Show(const Ref<GameObject>& panel, bool visible) {
  if (GameObject* p = panel.get(); p && p->activeSelf() != visible) p->SetActive(visible);
}

ENGINE_REGISTER_COMPONENT(UIScript)

}  // namespace cragway
