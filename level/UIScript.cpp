#include "level/UIScript.h"

#include "core/GameServices.h"
#include "core/KeyBindings.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "level/LevelManager.h"
#include "level/RefuelPrompt.h"
#include "level/RideEndPanel.h"
#include "level/RideHud.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {
namespace {

// Button clicks reach this interface only while it exists.
void OnClick(const Ref<Button>& button, UIScript* ui, void (UIScript::*action)()) {
  Button* b = button.get();
  if (!b) return;
  Ref<UIScript> self(ui);
  b->onClick.AddListener([self, action] {
    if (UIScript* u = self.get(); u && !u->destroyPending()) (u->*action)();
  });
}

const RideState kNoRide{};

template <typename T>
T* Part(const GameObject& holder, Ref<T>& part) {
  if (!part) part.reset(holder.GetComponent<T>());
  return part.get();
}

}  // namespace

RideHud* UIScript::hud() const { return Part(gameObject(), hud_); }
RefuelPrompt* UIScript::refuelPrompt() const { return Part(gameObject(), refuelPrompt_); }
RideEndPanel* UIScript::endPanel() const { return Part(gameObject(), endPanel_); }

void UIScript::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("pausePanel", pausePanel);
  f.field("pauseButton", pauseButton);
  f.field("resumeButton", resumeButton);
  f.field("restartButton", restartButton);
  f.field("giveUpButton", giveUpButton);
  f.field("mobileInstructionsPanel", mobileInstructionsPanel);
  f.field("desktopInstructionsPanel", desktopInstructionsPanel);
  f.field("tvInstructionsPanel", tvInstructionsPanel);
  f.field("mobileInstructionsAnimator", mobileInstructionsAnimator);
  f.field("desktopInstructionsAnimator", desktopInstructionsAnimator);
  f.field("tvInstructionsAnimator", tvInstructionsAnimator);
}

void UIScript::Awake() {
  WireButtons();
  Show(pausePanel, false);
  Show(mobileInstructionsPanel, false);
  Show(desktopInstructionsPanel, false);
  Show(tvInstructionsPanel, false);
  // A change announced after the ride has ended may change what the result offers.
  Ref<UIScript> self(this);
  stateChanged_ = GameManager::SubscribeOnStateChanged([self] {
    if (UIScript* u = self.get()) u->OnStateChanged();
  });
  LocalizedBehaviour::Awake();
}

void UIScript::OnDestroy() {
  stateChanged_.reset();
  LocalizedBehaviour::OnDestroy();
}

void UIScript::OnStateChanged() {
  if (!gameEnded_) return;
  if (RideEndPanel* end = endPanel()) end->Refresh(ride());
}

LevelManager* UIScript::levelManager() const { return levelManager_.get(); }

void UIScript::SetLevelManager(LevelManager* level) {
  levelManager_.reset(level);
  // A pedal held on screen while the ride was being handed over counts at once.
  if (RideHud* h = hud()) h->SyncPedals();
}

const RideState& UIScript::ride() const {
  const LevelManager* lm = levelManager_.get();
  return lm ? lm->ride() : kNoRide;
}

PedalInput* UIScript::pedals() const {
  LevelManager* lm = levelManager_.get();
  return lm ? &lm->pedalInput() : nullptr;
}

void UIScript::WireButtons() {
  OnClick(pauseButton, this, &UIScript::Pause);
  OnClick(resumeButton, this, &UIScript::Resume);
  OnClick(giveUpButton, this, &UIScript::GiveUp);
  Ref<UIScript> self(this);
  if (Button* b = restartButton.get())  // a restart in the middle of a ride saves it first
    b->onClick.AddListener([self] { if (UIScript* u = self.get()) u->Restart(true); });
}

void UIScript::Update() {
  const RideState& r = ride();
  if (r.go || r.stop) HideInstructions();
  // Every key action starts with a key going down this frame.
  if (levelManager_ && Input::anyKeyDown()) ReadKeys();
}

// One key action at most per frame, in this order.
void UIScript::ReadKeys() {
  const RideState& r = ride();
  if (gameEnded_) {
    if (RideEndPanel* end = endPanel()) end->ReadKeys();
    return;
  }
  // Escape, and the player's pause key (P unless bound otherwise).
  bool pause = Input::GetKeyDown(KeyCode::Escape);
  for (int k : KeyBindings::Keys(KeyAction::Pause)) pause = pause || Input::GetKeyDown(k);
  if (pause) {
    r.paused ? Resume() : Pause();
    return;
  }
  if (Input::GetKeyDown(KeyCode::JoystickButton0) && GameServices::device().isAndroidTV()) {
    if (r.paused) GiveUp();
    return;
  }
  if (r.paused) return;
  if (RefuelPrompt* prompt = refuelPrompt()) prompt->ReadKeys();
}

void UIScript::Pause() {
  LevelManager* lm = levelManager_.get();
  if (!lm || gameEnded_) return;
  Show(pausePanel, true);
  lm->Pause();
  AudioManager::PlayClick();
  GameServices::online().LogEvent("pause", 0, nullptr);
  if (EventSystem* es = EventSystem::current(); es && resumeButton)
    es->SetSelectedGameObject(&resumeButton->gameObject());
}

void UIScript::Resume() {
  Show(pausePanel, false);
  if (LevelManager* lm = levelManager_.get()) lm->Resume();
  AudioManager::PlayClick();
}

void UIScript::Restart(bool save) {
  AudioManager::PlayClick();
  // No post-roll advertisement is ever due while there is no ads service.
  if (LevelManager* lm = levelManager_.get()) lm->Restart(save && !gameEnded_);
}

bool UIScript::FocusTakesSubmit() {
  EventSystem* es = EventSystem::current();
  if (!es || !es->sendNavigationEvents || !es->isActiveAndEnabled()) return false;
  GameObject* focused = es->currentSelectedGameObject();
  return focused && focused->activeInHierarchy() && ExecuteEvents::GetEventHandler<ISubmitHandler>(focused) == focused;
}

void UIScript::GiveUp() {
  Show(pausePanel, false);
  if (LevelManager* lm = levelManager_.get()) lm->GameOver();
  AudioManager::PlayClick();
}

void UIScript::RefuelWithJams() {
  if (RefuelPrompt* prompt = refuelPrompt()) prompt->RefuelWithJams();
}

void UIScript::RefuelWithAd() {
  if (RefuelPrompt* prompt = refuelPrompt()) prompt->RefuelWithAd();
}

void UIScript::RefuelPaid() {
  if (LevelManager* lm = levelManager_.get()) lm->Refuel(true);
}

void UIScript::Exit() {
  AudioManager::PlayClick();
  if (LevelManager* lm = levelManager_.get()) lm->Menu(MenuTarget::Garage);
}

void UIScript::Next() {
  AudioManager::PlayClick();
  if (LevelManager* lm = levelManager_.get())
    lm->Menu(GameManager::replaying() ? MenuTarget::World : MenuTarget::NextLevel);
}

void UIScript::GameDidEnd(const std::string& reason) {
  gameEnded_ = true;
  if (RideHud* h = hud()) h->RideEnded();
  Show(pausePanel, false);
  if (RefuelPrompt* prompt = refuelPrompt()) prompt->RideEnded();
  if (RideEndPanel* end = endPanel()) end->Show(reason, ride());
}

void UIScript::ShowInstructions() {
  // This game runs on desktops: the desktop instructions, or the television
  // ones on a television. The touch instructions stay for ShowInstructions(Mobile).
  ShowInstructions(GameServices::device().isAndroidTV() ? InstructionType::TV : InstructionType::Desktop);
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
  if (paused && levelManager_ && ride().racing && !ride().paused) Pause();
}

void UIScript::Show(const Ref<GameObject>& panel, bool visible) {
  if (GameObject* p = panel.get(); p && p->activeSelf() != visible) p->SetActive(visible);
}

ENGINE_REGISTER_COMPONENT(UIScript)

}  // namespace cragway
