/*
 * Runs the menu scene: it moves between the worlds, garage and upgrade pages, opens dialogs over
 * them, and carries the player's choice through to starting a level. Awake wires the callbacks and
 * shows the worlds, Start then picks the page from the game manager's state, and Update polls the
 * gift timer, advertisement links and keys. Navigate swaps the page held in current_, while Show
 * and Hide lay panels over it and leave current_ alone. A locked level or vehicle goes to the
 * purchase dialog, whose callback buys it and then selects it again.
 */
#include "menus/MenuScript.h"

#include "ads/MonetizationManager.h"
#include "ads/SpotLink.h"
#include "core/GameServices.h"
#include "core/SceneLoader.h"
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusKeeper.h"
#include "engine/ui/Selectable.h"
#include "menus/Garage.h"
#include "menus/IKeyListener.h"
#include "menus/Instructor.h"
#include "menus/LeaderboardScript.h"
#include "menus/MenuWidgets.h"
#include "menus/ModalPanel.h"
#include "menus/PurchaseAlert.h"
#include "menus/WorldPanel.h"
#include "online/ServerManager.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "services/NotificationManager.h"

using namespace engine;

namespace cragway {

// The base class reflects its own fields first. The references listed here may be unset, and the
// methods below test them before dereferencing, a habit new code should keep.
void MenuScript::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("canvas", canvas);
  f.field("worldPanel", worldPanel);
  f.field("worldsScrollView", worldsScrollView);
  f.field("levelSummaryPanel", levelSummaryPanel);
  f.field("levelSummaryTitle", levelSummaryTitle);
  f.field("levelSummaryScore", levelSummaryScore);
  f.field("levelSummaryCup", levelSummaryCup);
  f.field("levelSummaryGold", levelSummaryGold);
  f.field("leaderboard", leaderboard);
  f.field("carPanel", carPanel);
  f.field("upgradePanel", upgradePanel);
  f.field("upgradeTitle", upgradeTitle);
  f.field("purchaseAlert", purchaseAlert);
  f.field("converterScript", converterScript);
  f.field("nickText", nickText);
  f.field("jamsText", jamsText);
  f.field("freeGiftButton", freeGiftButton);
  f.field("freeGiftTextPanel", freeGiftTextPanel);
  f.field("freeGiftText", freeGiftText);
  f.field("freeGiftBadge", freeGiftBadge);
  f.field("freeGiftPopUpTransform", freeGiftPopUpTransform);
  f.field("upgradeScripts", upgradeScripts);
  f.field("menuCamera", menuCamera);
  f.field("developerGiftPanel", developerGiftPanel);
  f.field("developerGiftMessageText", developerGiftMessageText);
  f.field("developerGiftJamsText", developerGiftJamsText);
  f.field("rateStarsPanel", rateStarsPanel);
  f.field("facebookPanelTransform", facebookPanelTransform);
  f.field("facebookButton", facebookButton);
}

void MenuScript::Awake() {
  LocalizedBehaviour::Awake();
  // The focus stays in the panels on top, and on the worlds it starts at a
  // level of the page shown.
  FocusKeeper* keeper = GetComponent<FocusKeeper>();
  if (!keeper) keeper = gameObject().AddComponent<FocusKeeper>();
  if (!keeper->panels) keeper->panels = canvas;
  Ref<MenuScript> me(this);
  // Returning null for the other panels leaves the choice of the first control to the keeper. The
  // panel is compared by address, so only the worlds page itself matches.
  keeper->firstControl = [me](GameObject& panel) -> Selectable* {
    MenuScript* m = me.get();
    if (!m || &panel != m->worldPanel.get() || !m->worldsScrollView) return nullptr;
    return m->worldsScrollView->FocusTarget();
  };
  // Comes after the keeper is set up and gives current_ its first value, without a click sound.
  // Start may move on from here.
  Navigate(worldPanel.get(), false);
  Ref<MenuScript> self(this);
  if (freeGiftButton) freeGiftButton->onClick.AddListener([self] {
    if (self) self->ShowFreeGiftPopUp();
  });
  // The subscription is held in subscription_ and ends when that is reset in OnDestroy.
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->OnStateChanged();
  });
  // Registered under this component's address, which OnDestroy must pass again to withdraw it. If
  // the component is already gone the answer is false, so the quit is not held up.
  Application::SetQuitQuestion(this, [self] { return self && self->AskToQuit(); });
}

void MenuScript::OnDestroy() {
  subscription_.reset();
  Application::ClearQuitQuestion(this);
  LocalizedBehaviour::OnDestroy();
}

void MenuScript::OnLanguageChanged(LanguageService&) { OnStateChanged(); }

// Also serves language changes and the end of Start, so it sets the labels from the current state
// and relies on nothing from an earlier call.
void MenuScript::OnStateChanged() {
  if (nickText) nickText->setText(GameManager::nick().value_or(""));
  if (facebookButton) facebookButton->SetActive(!ServerManager::IsLoggedIn());
  if (jamsText) jamsText->setText(std::to_string(GameManager::jams()));
}

void MenuScript::RequestServiceRefresh() {
  // The online service's refresh of its state (messages, prices, the
  // configuration); without an online client it does nothing.
  ++serviceRefreshes_;
  ServerManager::Refresh();
}

void MenuScript::OnApplicationFocus(bool focused) {
  if (focused) RequestServiceRefresh();
}

void MenuScript::Start() {
  Time::setTimeScale(1);
  AudioManager::setMusicMode(MusicMode::Menu);
  // The notification service runs from the menu on (it tells a player who
  // is elsewhere that the free gift is ready). A player asked about it on
  // this start sees no other prompt.
  const bool askedBefore = NotificationManager::HasPrompted();
  NotificationManager::Prompt();
  WorldsScrollView* pager = worldsScrollView.get();
  // While a game is in play the menu target decides the page. Otherwise the pager simply opens at
  // the world of the next level, or of the last one when there is no next.
  if (GameManager::playing()) {
    RequestServiceRefresh();
    switch (GameManager::menuTarget()) {
      case MenuTarget::Garage:
        if (pager && GameManager::level()) pager->ShowWorldOf(*GameManager::level());
        // Goes directly to the garage, since the level is already chosen. The pager was moved
        // first so that stepping back from the garage shows that level's world.
        ConfirmLevel(false);
        break;
      case MenuTarget::NextLevel: {
        const Level* next = GameManager::nextLevel();
        if (!next) next = GameManager::LastLevel();
        if (next) {
          if (pager) pager->ShowWorldOf(*next);
          // Opens the summary if the level has a best-score entry, otherwise the purchase dialog,
          // just as a press on the level would.
          SelectLevel(*next, false);
        } else if (pager) {
          pager->SelectLast();
        }
        break;
      }
      case MenuTarget::World:
        if (pager && GameManager::level()) pager->ShowWorldOf(*GameManager::level());
        break;
    }
  } else if (pager) {
    const Level* l = GameManager::nextLevel();
    if (!l) l = GameManager::LastLevel();
    if (l) pager->ShowWorldOf(*l);
    else pager->SelectLast();
  }
  // Skipped on returning from a game and on the start that first asked about notifications.
  // ShowStartUpPrompts marks the run as done only when called, so in both cases the turn is kept
  // for a later menu load.
  if (!GameManager::playing() && askedBefore) ShowStartUpPrompts();
  OnStateChanged();
  if (SceneLoader* loader = SceneLoader::Find()) loader->Hide();
  Instructor::Trigger();
  // Back here from a level that could not be loaded: say so.
  if (const std::string failed = SceneLoader::TakePendingFailure(); !failed.empty())
    if (ModalPanel* p = ModalPanel::instance()) {
      ModalPanel::Options o;
      o.message = Localization::GetText("error.levelLoad") + " (" + failed + ")";
      o.yes = [](ModalPanel& panel) { panel.Dismiss(); };
      p->Show(std::move(o));
    }
}

void MenuScript::Update() {
  // Limits the gift check to about four times a second; the keys below are still handled every
  // frame.
  if (Time::time() >= nextSlowUpdate_) {
    nextSlowUpdate_ = Time::time() + 0.25;
    UpdateFreeGift(GameManager::freeGiftWaitTime());
  }
  // An advertisement on show keeps the keys; what its button asked for is
  // opened once it has ended.
  if (MonetizationManager::keysTaken()) return;
  if (auto link = SpotLinks::Take()) FollowSpotLink(*link);
  TurnToSpotVehicle();
  if (Input::anyKeyDown()) RouteKeys();
  // The focus keeper beside this component keeps the focus in the panels on
  // top, whatever the pointer and the panels did (late in the frame).
}

// Acts on the change from the previous wait time to v. Going from 0 to 60 disables the button and
// shows the countdown text, 60 to 59 only rewrites the text, and reaching 0 enables the button and
// hides the text. An unchanged wait above 0 touches nothing.
void MenuScript::UpdateFreeGift(int64_t v) {
  const int64_t p = freeGiftWaitTime_;
  if (v == 0) {
    if (p != 0) {
      if (freeGiftButton) freeGiftButton->setInteractable(true);
      if (freeGiftTextPanel) freeGiftTextPanel->SetActive(false);
    }
    // The badge: the gift can be doubled now.
    if (freeGiftBadge) freeGiftBadge->SetActive(MonetizationManager::IsReady(MonetizationManager::PlacementFreeGift));
  } else if (v != p) {
    if (v > p) {
      if (freeGiftButton) freeGiftButton->setInteractable(false);
      if (freeGiftTextPanel) freeGiftTextPanel->SetActive(true);
      if (freeGiftBadge) freeGiftBadge->SetActive(false);
    }
    if (freeGiftText) freeGiftText->setText(Utility::formatTime(v, GameServices::texts()));
  }
  freeGiftWaitTime_ = v;
}

void MenuScript::RouteKeys() {
  // The listeners of the panels on top first: the pager, the carousel and
  // the keyboard buttons (Escape and B on the back buttons).
  if (FocusKeeper* keeper = GetComponent<FocusKeeper>(); keeper && keeper->RouteKeyDown()) return;
  // Escape, or a controller's B, that no panel took: back one step.
  if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::JoystickButton1)) {
    // Back returns false only when there is nothing left to close or leave, which is when the quit
    // question is due.
    if (!Back()) ShowQuitPanel();
  }
}

// Undoes one step per call, from the topmost layer down: modal panel, purchase dialog, level
// summary, any other full-screen dialog, then upgrade page to garage and garage to worlds. Returns
// true when the key was used up.
bool MenuScript::Back() {
  if (ModalPanel* p = ModalPanel::instance(); p && p->visible()) {
    // Backing out of the quit question counts as declining it, so the next quit request asks anew.
    quitAsked_ = false;
    // The pop-up's own way out: its close button once it can be pressed
    // (not during its countdown), else its no button, else it just goes.
    auto usable = [](const Ref<Button>& b) { return b && b->gameObject().activeInHierarchy(); };
    // Sends a real click through the button, so its own listeners run and the panel closes as it
    // would for the pointer.
    auto press = [](Button& b) {
      PointerEventData click(EventSystem::current());
      b.OnPointerClick(click);
    };
    if (usable(p->closeButton)) {
      // A close button that is visible but not yet pressable still uses up the key. Falling
      // through to the other branches would let Back skip the countdown.
      if (p->closeButton->IsInteractable()) press(*p->closeButton);
    } else if (usable(p->noButton) && p->noButton->IsInteractable()) {
      press(*p->noButton);
    } else {
      p->Dismiss();
    }
    return true;
  }
  if (purchaseAlert && purchaseAlert->gameObject().activeSelf()) {
    purchaseAlert->Close();
    Instructor::Trigger();
    return true;
  }
  if (levelSummaryPanel && levelSummaryPanel->activeSelf()) {
    Hide(levelSummaryPanel.get());
    return true;
  }
  // Any other dialog over the menu (a full-screen panel on top) closes.
  if (FocusKeeper* keeper = GetComponent<FocusKeeper>(); keeper && canvas)
    if (std::vector<GameObject*> reach = keeper->PanelsInReach(); !reach.empty()) {
      GameObject* dialog = reach.back();
      const auto* screen = canvas->GetComponent<RectTransform>();
      // The current page can itself be the last panel in reach. It must not be hidden here, as the
      // steps below replace it with the page before it.
      if (dialog != current_.get() && screen && FocusKeeper::Covers(*dialog, *screen)) {
        Hide(dialog);
        return true;
      }
    }
  // The second test is needed because two empty references would compare equal.
  if (current_.get() == upgradePanel.get() && upgradePanel) {
    Navigate(carPanel.get());
    return true;
  }
  if (current_.get() == carPanel.get() && carPanel) {
    Navigate(worldPanel.get());
    return true;
  }
  return false;
}

// Takes the first usable control in the order the children are listed. If there is none, the focus
// stays where it was.
void MenuScript::FocusFirstIn(GameObject* panel) {
  EventSystem* es = EventSystem::current();
  if (!es || !panel) return;
  // On the worlds the focus goes to a level of the page shown.
  if (panel == worldPanel.get() && worldsScrollView)
    if (Selectable* s = worldsScrollView->FocusTarget()) {
      es->SetSelectedGameObject(&s->gameObject());
      return;
    }
  std::vector<Selectable*> all;
  panel->GetComponentsInChildren(all);
  // Controls that the keys never reach (navigation off) do not take the focus either.
  for (Selectable* s : all)
    if (s->gameObject().activeInHierarchy() && s->IsInteractable() && s->navigationMode() != Navigation::Mode::None) {
      es->SetSelectedGameObject(&s->gameObject());
      return;
    }
}

// The target is activated before the focus is chosen, since FocusFirstIn passes over inactive
// controls. Navigating to the page already shown keeps it active and just renews the focus.
void MenuScript::Navigate(GameObject* target, bool click) {
  if (!target) return;
  target->SetActive(true);
  if (GameObject* c = current_.get(); c && c != target) c->SetActive(false);
  current_.reset(target);
  if (click) AudioManager::PlayClick();
  FocusFirstIn(target);
  Instructor::Trigger();
}

// Leaves current_ as it is, so the page underneath stays active and is there again once Hide
// closes the panel.
void MenuScript::Show(GameObject* target) {
  AudioManager::PlayClick();
  if (target) {
    target->SetActive(true);
    FocusFirstIn(target);
  }
}

void MenuScript::Hide(GameObject* target, bool click) {
  if (click) AudioManager::PlayClick();
  // The panel is deactivated before the keeper refreshes, or the keeper would still count it among
  // the panels on top.
  if (target) target->SetActive(false);
  // Back to the control that opened it, or the first of the panel now on top.
  if (FocusKeeper* keeper = GetComponent<FocusKeeper>()) keeper->Refresh();
  Instructor::Trigger();
}

void MenuScript::ConfirmLevel(bool click) {
  if (levelSummaryPanel) levelSummaryPanel->SetActive(false);
  Navigate(carPanel.get(), click);
}

// A best-score entry is what marks a level as open to play. With one, the level is selected and
// its summary filled in; without one, the purchase dialog opens, or nothing happens if the level
// has no price.
void MenuScript::SelectLevel(const Level& level, bool click) {
  if (click) AudioManager::PlayClick();
  if (GameManager::GetBestScore(level.identifier)) {
    GameManager::SelectLevel(level);
    if (levelSummaryTitle) levelSummaryTitle->setText(LevelName::GetLevelName(level));
    if (levelSummaryScore) {
      const auto best = GameManager::GetBestScore(level.identifier);
      // A distance of 350 shows as "350" and the unit, while no distance yet shows as a dash.
      levelSummaryScore->setText(best && best->Distance > 0
                                     ? std::to_string(best->Distance) + " " + Localization::GetText("abbr.m")
                                     : std::string("–"));
    }
    if (const auto best = GameManager::GetBestScore(level.identifier)) {
      if (levelSummaryCup) levelSummaryCup->SetProgress(best->Progress);
      if (levelSummaryGold)
        levelSummaryGold->sprite = menu::MenuSprite(best->Completed && best->Progress >= 1 ? "cup_gold" : "cup_silver");
    }
    if (leaderboard) leaderboard->setLevel(level.identifier);
    if (levelSummaryPanel) {
      levelSummaryPanel->SetActive(true);
      FocusFirstIn(levelSummaryPanel.get());
    }
    Instructor::Trigger();
    return;
  }
  const auto price = GameManager::GetLevelPrice(level.identifier);
  if (!price || !purchaseAlert) return;
  // The identifier is kept instead of the level itself, which is only borrowed for this call. The
  // callback looks the level up again and gives up if it is no longer listed.
  const std::string id = level.identifier;
  Ref<MenuScript> self(this);
  purchaseAlert->Open(LevelName::GetLevelName(level), Localization::GetText("level.buy.description"), price->Coins(),
                      price->Gems(), [self, id](int32_t coins, int32_t gems) {
                        if (!self) return;
                        const Level* l = nullptr;
                        for (const Level& x : GameManager::settings().levels)
                          if (x.identifier == id) l = &x;
                        if (!l) return;
                        // The pointer leads into the settings' list of levels, which must stay in
                        // place until the converter has finished with this callback.
                        auto buy = [self, l] { return self && self->BuyLevel(*l); };
                        // A payment in coins goes through the converter, which receives the amount
                        // and the purchase to run. A payment in gems, or a missing converter, buys
                        // directly.
                        if (gems <= 0 && self->converterScript) self->converterScript->Try(coins, buy);
                        else buy();
                      });
  FocusFirstIn(&purchaseAlert->gameObject());
}

// On failure the purchase dialog stays open and false goes back to the caller. On success the
// dialog is hidden before SelectLevel runs again, so it does not cover the summary.
bool MenuScript::BuyLevel(const Level& level) {
  if (!GameManager::BuyLevel(level.identifier)) return false;
  if (purchaseAlert) purchaseAlert->gameObject().SetActive(false);
  SelectLevel(level, false);
  return true;
}

// An unlocked vehicle is selected and its upgrades shown, while a locked one opens the unlock
// dialog. The callback runs only once the upgrade page is ready, not for a locked vehicle and not
// on Android TV.
void MenuScript::SelectCar(const Prefab& vehicle, std::function<void(bool)> callback, bool click) {
  const auto* v = vehicle.root().GetComponent<VehicleIdentity>();
  if (!v) return;
  if (GameManager::IsVehicleUnlocked(v->identifier)) {
    GameManager::SelectVehicle(vehicle);
    // On Android TV the upgrade page is left out and the game starts as soon as a vehicle is
    // chosen.
    if (GameServices::device().isAndroidTV()) {
      StartGame();
      return;
    }
    Navigate(upgradePanel.get(), click);
    if (upgradeTitle) upgradeTitle->setText(Localization::GetUppercasedText("vehicle." + v->identifier));
    for (auto& u : upgradeScripts)
      if (u) u->Init();
    // Chosen again after the upgrade scripts have been initialised, since Navigate picked the
    // focus before that.
    FocusFirstIn(upgradePanel.get());
    Instructor::Trigger();
    if (callback) callback(true);
    return;
  }
  const std::string name = vehicle.name();
  Ref<MenuScript> self(this);
  ShowVehicleUnlockAlert(*v, [self, name](int32_t coins, int32_t gems) {
    // The vehicle is loaded again by name, as the reference passed in may not last until the
    // player answers.
    const Prefab* p = Prefab::Load(name);
    if (!self || !p) return;
    auto unlock = [self, p] { return self && self->UnlockVehicle(*p); };
    if (gems <= 0 && self->converterScript) self->converterScript->Try(coins, unlock);
    else unlock();
  });
  if (click) AudioManager::PlayClick();
}

void MenuScript::ShowVehicleUnlockAlert(const VehicleIdentity& v, std::function<void(int32_t, int32_t)> callback) {
  if (!purchaseAlert) return;
  purchaseAlert->Open(Localization::GetText("vehicle." + v.identifier),
                      Localization::GetText("vehicle." + v.identifier + ".description"), v.price, v.priceGems,
                      std::move(callback));
  FocusFirstIn(&purchaseAlert->gameObject());
}

// The returned value tells whether the unlock went ahead, and only then is the purchase dialog
// hidden. The outcome itself arrives in the second callback, which hides the activity indicator
// even if this component has since gone.
bool MenuScript::UnlockVehicle(const Prefab& vehicle) {
  const auto* v = vehicle.root().GetComponent<VehicleIdentity>();
  if (!v) return false;
  const std::string name = vehicle.name();
  Ref<MenuScript> self(this);
  const bool ok = GameManager::UnlockVehicle(
      *v, [] { ActivityIndicator::Show(); },
      [self, name](bool done) {
        ActivityIndicator::Hide();
        const Prefab* p = Prefab::Load(name);
        if (self && p) self->AfterUnlock(*p, done);
      });
  if (ok && purchaseAlert) purchaseAlert->gameObject().SetActive(false);
  return ok;
}

void MenuScript::AfterUnlock(const Prefab& vehicle, bool ok) {
  if (ok) {
    // With the vehicle now unlocked, selecting it again leads to its upgrade page. The click is
    // left out because no button was pressed for this step.
    SelectCar(vehicle, {}, false);
    return;
  }
  ModalPanel* p = ModalPanel::instance();
  if (!p) return;
  const std::string name = vehicle.name();
  Ref<MenuScript> self(this);
  ModalPanel::Options o;
  o.message = Localization::GetText("store.failed");
  o.yes = [self, name](ModalPanel& panel) {
    // After the failure message is closed the vehicle is selected again, which reopens the unlock
    // dialog for another try if it is still locked.
    panel.Dismiss([self, name] {
      const Prefab* pf = Prefab::Load(name);
      if (self && pf) self->SelectCar(*pf, {}, false);
    });
  };
  p->Show(std::move(o));
}

void MenuScript::StartGame() {
  AudioManager::PlayClick();
  // GameManager::StartGame runs first, as its result is what the loader is told to load.
  SceneLoader::Load(GameManager::StartGame());
}

ENGINE_REGISTER_COMPONENT(MenuScript)

}  // namespace cragway
