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
#include "engine/ui/Selectable.h"
#include "menus/Garage.h"
#include "menus/IKeyListener.h"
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
}

void MenuScript::Awake() {
  LocalizedBehaviour::Awake();
  Navigate(worldPanel.get(), false);
  Ref<MenuScript> self(this);
  if (freeGiftButton) freeGiftButton->onClick.AddListener([self] {
    if (self) self->ShowFreeGiftPopUp();
  });
  subscription_ = GameManager::SubscribeOnStateChanged([self] {
    if (self) self->OnStateChanged();
  });
}

void MenuScript::OnDestroy() {
  subscription_.reset();
  LocalizedBehaviour::OnDestroy();
}

void MenuScript::OnLanguageChanged(LanguageService&) { OnStateChanged(); }

void MenuScript::OnStateChanged() {
  if (nickText) nickText->setText(GameManager::nick().value_or(""));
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
  // is elsewhere that the free gift is ready).
  NotificationManager::Prompt();
  WorldsScrollView* pager = worldsScrollView.get();
  if (GameManager::playing()) {
    RequestServiceRefresh();
    switch (GameManager::menuTarget()) {
      case MenuTarget::Garage:
        if (pager && GameManager::level()) pager->ShowWorldOf(*GameManager::level());
        ConfirmLevel(false);
        break;
      case MenuTarget::NextLevel: {
        const Level* next = GameManager::nextLevel();
        if (!next) next = GameManager::LastLevel();
        if (next) {
          if (pager) pager->ShowWorldOf(*next);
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
  OnStateChanged();
  if (SceneLoader* loader = SceneLoader::Find()) loader->Hide();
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
  // Whatever the pointer did, a control of the topmost panel that has any
  // keeps the focus (a dialog takes it from the panel below).
  if (EventSystem* es = EventSystem::current(); es && canvas) {
    GameObject* sel = es->currentSelectedGameObject();
    for (size_t i = canvas->childCount(); i-- > 0;) {
      GameObject& panel = canvas->child(i);
      if (!panel.activeInHierarchy()) continue;
      std::vector<Selectable*> all;
      panel.GetComponentsInChildren(all);
      bool any = false;
      for (Selectable* s : all) any = any || s->IsInteractable();
      if (!any) continue;
      bool inside = false;
      for (GameObject* g = sel; g && !inside; g = g->parent()) inside = g == &panel;
      if (!inside || !sel->activeInHierarchy()) FocusFirstIn(&panel);
      break;
    }
  }
}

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
  if (!canvas) return;
  for (size_t i = canvas->childCount(); i-- > 0;) {
    GameObject& panel = canvas->child(i);
    if (!panel.activeInHierarchy()) continue;
    std::vector<Component*> all;
    panel.GetComponentsInChildren(all);
    bool handled = false, listens = false;
    for (Component* c : all) {
      auto* l = dynamic_cast<IKeyListener*>(c);
      if (!l || !c->gameObject().activeInHierarchy()) continue;
      listens = true;
      if (l->OnKeyDown()) {
        handled = true;
        break;
      }
    }
    if (handled) return;
    // A dialog or panel with controls of its own keeps the keys from the panels below it.
    if (listens || HasControls(panel)) break;
  }
  if (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::JoystickButton1)) {
    // Until the quit prompt exists the top level quits at once.
    if (!Back()) Application::Quit(0);
  }
}

bool MenuScript::Back() {
  if (ModalPanel* p = ModalPanel::instance(); p && p->visible()) {
    p->Dismiss();
    return true;
  }
  if (purchaseAlert && purchaseAlert->gameObject().activeSelf()) {
    purchaseAlert->Close();
    return true;
  }
  if (levelSummaryPanel && levelSummaryPanel->activeSelf()) {
    Hide(levelSummaryPanel.get());
    return true;
  }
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

bool MenuScript::HasControls(GameObject& panel) {
  std::vector<Selectable*> all;
  panel.GetComponentsInChildren(all);
  for (Selectable* s : all)
    if (s->gameObject().activeInHierarchy() && s->IsInteractable()) return true;
  return false;
}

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

void MenuScript::Navigate(GameObject* target, bool click) {
  if (!target) return;
  target->SetActive(true);
  if (GameObject* c = current_.get(); c && c != target) c->SetActive(false);
  current_.reset(target);
  if (click) AudioManager::PlayClick();
  FocusFirstIn(target);
}

void MenuScript::Show(GameObject* target) {
  AudioManager::PlayClick();
  if (target) {
    target->SetActive(true);
    FocusFirstIn(target);
  }
}

void MenuScript::Hide(GameObject* target, bool click) {
  if (click) AudioManager::PlayClick();
  if (target) target->SetActive(false);
  FocusFirstIn(current_.get());
}

void MenuScript::ConfirmLevel(bool click) {
  if (levelSummaryPanel) levelSummaryPanel->SetActive(false);
  Navigate(carPanel.get(), click);
}

void MenuScript::SelectLevel(const Level& level, bool click) {
  if (click) AudioManager::PlayClick();
  if (GameManager::GetBestScore(level.identifier)) {
    GameManager::SelectLevel(level);
    if (levelSummaryTitle) levelSummaryTitle->setText(LevelName::GetLevelName(level));
    if (levelSummaryScore) {
      const auto best = GameManager::GetBestScore(level.identifier);
      levelSummaryScore->setText(best && best->Distance > 0
                                     ? std::to_string(best->Distance) + " " + Localization::GetText("abbr.m")
                                     : std::string("–"));
    }
    if (const auto best = GameManager::GetBestScore(level.identifier)) {
      if (levelSummaryCup) levelSummaryCup->SetProgress(best->Progress);
      if (levelSummaryGold)
        levelSummaryGold->sprite = menu::MenuSprite(best->Completed && best->Progress >= 1 ? "cup_gold" : "cup_silver");
    }
    if (levelSummaryPanel) {
      levelSummaryPanel->SetActive(true);
      FocusFirstIn(levelSummaryPanel.get());
    }
    return;
  }
  const auto price = GameManager::GetLevelPrice(level.identifier);
  if (!price || !purchaseAlert) return;
  const std::string id = level.identifier;
  Ref<MenuScript> self(this);
  purchaseAlert->Open(LevelName::GetLevelName(level), Localization::GetText("level.buy.description"), price->Coins(),
                      price->Gems(), [self, id](int32_t coins, int32_t gems) {
                        if (!self) return;
                        const Level* l = nullptr;
                        for (const Level& x : GameManager::settings().levels)
                          if (x.identifier == id) l = &x;
                        if (!l) return;
                        auto buy = [self, l] { return self && self->BuyLevel(*l); };
                        if (gems <= 0 && self->converterScript) self->converterScript->Try(coins, buy);
                        else buy();
                      });
  FocusFirstIn(&purchaseAlert->gameObject());
}

bool MenuScript::BuyLevel(const Level& level) {
  if (!GameManager::BuyLevel(level.identifier)) return false;
  if (purchaseAlert) purchaseAlert->gameObject().SetActive(false);
  SelectLevel(level, false);
  return true;
}

void MenuScript::SelectCar(const Prefab& vehicle, std::function<void(bool)> callback, bool click) {
  const auto* v = vehicle.root().GetComponent<VehicleIdentity>();
  if (!v) return;
  if (GameManager::IsVehicleUnlocked(v->identifier)) {
    GameManager::SelectVehicle(vehicle);
    if (GameServices::device().isAndroidTV()) {
      StartGame();
      return;
    }
    Navigate(upgradePanel.get(), click);
    if (upgradeTitle) upgradeTitle->setText(Localization::GetUppercasedText("vehicle." + v->identifier));
    for (auto& u : upgradeScripts)
      if (u) u->Init();
    FocusFirstIn(upgradePanel.get());
    if (callback) callback(true);
    return;
  }
  const std::string name = vehicle.name();
  Ref<MenuScript> self(this);
  ShowVehicleUnlockAlert(*v, [self, name](int32_t coins, int32_t gems) {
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
    panel.Dismiss([self, name] {
      const Prefab* pf = Prefab::Load(name);
      if (self && pf) self->SelectCar(*pf, {}, false);
    });
  };
  p->Show(std::move(o));
}

void MenuScript::StartGame() {
  AudioManager::PlayClick();
  SceneLoader::Load(GameManager::StartGame());
}

ENGINE_REGISTER_COMPONENT(MenuScript)

}  // namespace cragway
