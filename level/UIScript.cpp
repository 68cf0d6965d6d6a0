/*
 * Connects buttons, keys and the level manager's calls to the running ride and to the interface
 * parts on the same object. The ride is reached through a reference that may be empty, so each
 * operation checks it first. Update turns key presses into the same operations the buttons use.
 * GameDidEnd switches the interface from ride to result, after which keys go to the end panel.
 * Restart, Exit and Next share one way out that may show an advertisement first.
 */
#include "level/UIScript.h"

#include "ads/MonetizationManager.h"
#include "core/GameServices.h"
#include "core/KeyBindings.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/FocusKeeper.h"
#include "level/LevelManager.h"
#include "level/RefuelPrompt.h"
#include "level/RideEndExtras.h"
#include "level/RideEndPanel.h"
#include "level/RideHud.h"
#include "level/RidePicture.h"
#include "level/VersusPanel.h"
#include "menus/LeaderboardScript.h"
#include "services/AudioManager.h"

using namespace engine;

namespace cragway {
namespace {

// Button clicks reach this interface only while it exists.
void OnClick(const Ref<Button>& button, UIScript* ui, void (UIScript::*action)()) {
  Button* b = button.get();
  if (!b) return;
  Ref<UIScript> self(ui);
  // The listener holds a reference that can turn empty, not the raw pointer. The destroyPending
  // check also stops clicks that arrive after destruction was asked for but before the object is
  // gone.
  b->onClick.AddListener([self, action] {
    if (UIScript* u = self.get(); u && !u->destroyPending()) (u->*action)();
  });
}

// Outlives each call, so ride() can return a reference to it. With its default values no pedal is
// down and nothing is paused.
const RideState kNoRide{};

// Looks a part up on first use and keeps it. While the object has none, each call searches again,
// so a part added later is still found. The const accessors can fill the references in because
// those fields are mutable.
template <typename T>
T* Part(const GameObject& holder, Ref<T>& part) {
  if (!part) part.reset(holder.GetComponent<T>());
  return part.get();
}

}  // namespace

RideHud* UIScript::hud() const { return Part(gameObject(), hud_); }
RefuelPrompt* UIScript::refuelPrompt() const { return Part(gameObject(), refuelPrompt_); }
RideEndPanel* UIScript::endPanel() const { return Part(gameObject(), endPanel_); }
RideEndExtras* UIScript::extras() const { return Part(gameObject(), extras_); }
VersusPanel* UIScript::versus() const { return Part(gameObject(), versus_); }
RidePicture* UIScript::picture() const { return Part(gameObject(), picture_); }

void UIScript::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("pausePanel", pausePanel);
  f.field("leaderboard", leaderboard);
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
  // At the out-of-fuel prompt the focus starts on giving up, as Return there does.
  if (FocusKeeper* keeper = GetComponent<FocusKeeper>()) {
    Ref<UIScript> self(this);
    // Answers for the refuel prompt's own panel alone; any other panel gets null.
    keeper->firstControl = [self](GameObject& panel) -> Selectable* {
      RefuelPrompt* prompt = self ? self->refuelPrompt() : nullptr;
      if (!prompt || &panel != prompt->refuelPromptPanel.get()) return nullptr;
      return prompt->refuelPromptGiveUpButton.get();
    };
  }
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
  // Before the end there is no result to refresh. Afterwards the extras are refreshed before the
  // panel, the same order GameDidEnd uses.
  if (!gameEnded_) return;
  if (RideEndExtras* x = extras()) x->Refresh(ride());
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
  // Wired by hand because OnClick takes only operations without arguments, and Restart needs its
  // save flag.
  Ref<UIScript> self(this);
  if (Button* b = restartButton.get())  // a restart in the middle of a ride saves it first
    b->onClick.AddListener([self] { if (UIScript* u = self.get()) u->Restart(true); });
}

void UIScript::Update() {
  const RideState& r = ride();
  if (r.go || r.stop) {
    HideInstructions();
    HideVersusPanel();
  }
  // Every key action starts with a key going down this frame. Key
  // listeners on the panels on top have the first word; an advertisement
  // on show keeps the keys.
  if (levelManager_ && Input::anyKeyDown() && !MonetizationManager::keysTaken()) {
    // A key the keeper has routed to a panel ends the frame's key handling here, so one press
    // cannot act twice.
    if (FocusKeeper* keeper = GetComponent<FocusKeeper>(); keeper && keeper->RouteKeyDown()) return;
    ReadKeys();
  }
}

bool UIScript::BackKeyDown() {
  return Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::JoystickButton1);
}

// One key action at most per frame, in this order.
void UIScript::ReadKeys() {
  const RideState& r = ride();
  // Once the ride has ended the end panel reads all keys, so the pause key cannot bring the pause
  // panel up over the result.
  if (gameEnded_) {
    if (RideEndPanel* end = endPanel()) end->ReadKeys();
    return;
  }
  // Escape, the player's pause key (P unless bound otherwise), and a
  // controller's B (back) and Start.
  bool pause = BackKeyDown() || Input::GetKeyDown(KeyCode::JoystickButton7);
  for (int k : KeyBindings::Keys(KeyAction::Pause)) pause = pause || Input::GetKeyDown(k);
  if (pause) {
    r.paused ? Resume() : Pause();
    return;
  }
  // On a television this button gives up while paused and otherwise does nothing here; the return
  // keeps it from the refuel prompt. On other devices the press falls through to the checks below.
  if (Input::GetKeyDown(KeyCode::JoystickButton0) && GameServices::device().isAndroidTV()) {
    if (r.paused) GiveUp();
    return;
  }
  if (r.paused) return;
  if (RefuelPrompt* prompt = refuelPrompt()) prompt->ReadKeys();
}

void UIScript::Pause() {
  LevelManager* lm = levelManager_.get();
  // Checked before the panel is shown, so it cannot open without a ride to pause or over a result.
  if (!lm || gameEnded_) return;
  Show(pausePanel, true);
  lm->Pause();
  AudioManager::PlayClick();
  GameServices::online().LogEvent("pause", 0, nullptr);
  // Puts the focus on the resume button, so a keyboard or controller can leave the pause without a
  // pointer.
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
  Ref<UIScript> self(this);
  // The action may run only after an advertisement, so the interface and the level manager are
  // looked up again at that moment. The save flag is settled then too: Restart(true) saves during
  // a ride, but passes false once the ride has ended.
  ShowPostRollInterstitialAndProceed([self, save] {
    UIScript* u = self.get();
    if (LevelManager* lm = u ? u->levelManager_.get() : nullptr) lm->Restart(save && !u->gameEnded_);
  });
}

bool UIScript::FocusTakesSubmit() {
  EventSystem* es = EventSystem::current();
  if (!es || !es->sendNavigationEvents || !es->isActiveAndEnabled()) return false;
  GameObject* focused = es->currentSelectedGameObject();
  // The focused object must be active and handle the submit itself; a handler found on another
  // object does not count.
  return focused && focused->activeInHierarchy() && ExecuteEvents::GetEventHandler<ISubmitHandler>(focused) == focused;
}

void UIScript::GiveUp() {
  Show(pausePanel, false);
  // Only ends the ride; the result appears when the level manager calls GameDidEnd.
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
  Ref<UIScript> self(this);
  ShowPostRollInterstitialAndProceed([self] {
    UIScript* u = self.get();
    if (LevelManager* lm = u ? u->levelManager_.get() : nullptr) lm->Menu(MenuTarget::Garage);
  });
}

void UIScript::Next() {
  AudioManager::PlayClick();
  Ref<UIScript> self(this);
  // Whether this is a replay is asked when the ride is actually left, not when the button is
  // pressed.
  ShowPostRollInterstitialAndProceed([self] {
    UIScript* u = self.get();
    if (LevelManager* lm = u ? u->levelManager_.get() : nullptr)
      lm->Menu(GameManager::replaying() ? MenuTarget::World : MenuTarget::NextLevel);
  });
}

void UIScript::ShowPostRollInterstitialAndProceed(std::function<void()> proceed) {
  if (leaving_) return;
  // Not set back anywhere in this class, so a second request is dropped. If Exit is pressed while
  // the advertisement for a restart is on show, the restart still goes ahead and the exit is
  // ignored.
  leaving_ = true;
  const char* placement = MonetizationManager::PlacementEndOfLevelPostRoll;
  if (!MonetizationManager::Pace(placement) || !MonetizationManager::IsReady(placement)) {
    proceed();
    return;
  }
  // Whatever the advertisement's outcome, the ride is left once it reports back.
  MonetizationManager::Show(placement, [proceed = std::move(proceed)](bool) { proceed(); });
}

int32_t UIScript::rewardOffer() const {
  const RideEndExtras* x = extras();
  return x ? x->rewardOffer : 0;
}

bool UIScript::coinDoublerApplied() const {
  const RideEndExtras* x = extras();
  return x && x->coinDoublerApplied;
}

void UIScript::WatchAd() {
  if (RideEndExtras* x = extras()) x->WatchAd();
}

void UIScript::ApplyCoinDoubler() {
  // Ignored until GameDidEnd has run.
  if (RideEndExtras* x = extras(); x && gameEnded_) x->ApplyCoinDoubler(ride());
}

void UIScript::SharePicture() {
  if (RidePicture* p = picture()) p->SharePicture();
}

void UIScript::GameDidEnd(const std::string& reason) {
  // Set before anything else, so that from here on Pause does nothing, keys go to the end panel
  // and state changes refresh the result. The ride's own displays are then closed before the
  // result is shown.
  gameEnded_ = true;
  if (RideHud* h = hud()) h->RideEnded();
  Show(pausePanel, false);
  if (RefuelPrompt* prompt = refuelPrompt()) prompt->RideEnded();
  HideVersusPanel();
  if (RideEndExtras* x = extras()) x->RideEnded(reason, ride());
  if (RideEndPanel* end = endPanel()) end->Show(reason, ride());
  if (LeaderboardScript* board = leaderboard.get())
    if (const Level* level = GameManager::level()) board->setLevel(level->identifier);
}

void UIScript::ShowInstructions() {
  // This game runs on desktops: the desktop instructions, or the television
  // ones on a television. The touch instructions stay for ShowInstructions(Mobile).
  ShowInstructions(GameServices::device().isAndroidTV() ? InstructionType::TV : InstructionType::Desktop);
}

// Remembers the animator of the panel it shows, so HideInstructions needs no type. Showing a
// second type without hiding the first would leave the first panel with no animator to hide it.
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
  // Letting go of the animator makes later calls do nothing, which matters because Update calls
  // this on every frame a pedal is held.
  instructionsAnimator.reset();
}

void UIScript::ShowVersusPanel(const GhostMetadata& ghost) {
  if (VersusPanel* v = versus()) v->Show(ghost);
}

void UIScript::HideVersusPanel() {
  if (VersusPanel* v = versus()) v->Hide();
}

void UIScript::TakePicture(GameObject* character) {
  // Counts requests, not pictures: it goes up even when the object has no RidePicture.
  ++pictureRequests;
  if (RidePicture* p = picture()) p->TakePicture(character);
}

void UIScript::OnApplicationPause(bool paused) {
  // Only a ride whose clock runs and that is not yet paused is paused here; otherwise Pause would
  // play its click and log its event again.
  if (paused && levelManager_ && ride().racing && !ride().paused) Pause();
}

void UIScript::Show(const Ref<GameObject>& panel, bool visible) {
  // SetActive is called only when the panel's own state differs, so repeated calls with the same
  // value change nothing.
  if (GameObject* p = panel.get(); p && p->activeSelf() != visible) p->SetActive(visible);
}

ENGINE_REGISTER_COMPONENT(UIScript)

}  // namespace cragway
