#pragma once

// The menu's controller: switches the main panels (worlds, car choice,
// upgrades), opens the purchase dialogs for levels and vehicles, starts a
// ride, keeps the header current and routes keys to the topmost panel.
// Sits on the menu's event-system object, tagged "EventSystem".

#include <functional>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/GameSettings.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "menus/RateStarsPanel.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class ConverterScript;
struct SpotLink;
class PurchaseAlert;
class SceneLoader;
class VehicleIdentity;
class WorldsScrollView;
class LevelCupMask;
class UpgradeScript;
struct Message;
class LeaderboardScript;

class MenuScript final : public LocalizedBehaviour {
  ENGINE_COMPONENT(MenuScript)

  engine::Ref<engine::GameObject> canvas;  // its children are the panels, last on top
  engine::Ref<engine::GameObject> worldPanel;
  engine::Ref<WorldsScrollView> worldsScrollView;
  engine::Ref<engine::GameObject> levelSummaryPanel;
  engine::Ref<engine::Text> levelSummaryTitle;
  engine::Ref<engine::Text> levelSummaryScore;
  engine::Ref<LevelCupMask> levelSummaryCup;
  engine::Ref<engine::Image> levelSummaryGold;
  engine::Ref<LeaderboardScript> leaderboard;  // the level summary's board
  engine::Ref<engine::GameObject> carPanel;
  engine::Ref<engine::GameObject> upgradePanel;
  engine::Ref<engine::Text> upgradeTitle;
  engine::Ref<PurchaseAlert> purchaseAlert;
  engine::Ref<ConverterScript> converterScript;
  engine::Ref<engine::Text> nickText;
  engine::Ref<engine::Text> jamsText;
  engine::Ref<engine::Button> freeGiftButton;
  engine::Ref<engine::GameObject> freeGiftTextPanel;
  engine::Ref<engine::Text> freeGiftText;
  engine::Ref<engine::GameObject> freeGiftBadge;
  engine::Ref<engine::RectTransform> freeGiftPopUpTransform;  // the free gift's content (FreeGiftScript)
  std::vector<engine::Ref<UpgradeScript>> upgradeScripts;
  engine::Ref<engine::Camera> menuCamera;
  // The prompts' contents (MenuPrompts.cpp).
  engine::Ref<engine::RectTransform> developerGiftPanel;
  engine::Ref<engine::Text> developerGiftMessageText;
  engine::Ref<engine::Text> developerGiftJamsText;
  engine::Ref<RateStarsPanel> rateStarsPanel;
  engine::Ref<engine::RectTransform> facebookPanelTransform;
  engine::Ref<engine::GameObject> facebookButton;  // the sign-in offer's button, hidden once signed in

  engine::GameObject* current() const { return current_.get(); }

  void Navigate(engine::GameObject* target, bool click = true);
  void Show(engine::GameObject* target);
  void Hide(engine::GameObject* target, bool click = true);
  void ConfirmLevel(bool click = true);
  void SelectLevel(const Level& level, bool click = true);
  void SelectCar(const engine::Prefab& vehicle, std::function<void(bool)> callback = {}, bool click = true);
  void ShowVehicleUnlockAlert(const VehicleIdentity& vehicle, std::function<void(int32_t, int32_t)> callback);
  void StartGame();
  // The free gift in the dialog, with its doubling by an advertisement.
  void ShowFreeGiftPopUp();
  // Opens what a house spot's button asked for: a vehicle, a world or a level.
  void FollowSpotLink(const SpotLink& link);
  // Back one step: the open dialog, the level summary, then the panels back to the worlds.
  // False at the top level.
  bool Back();
  // The online service is asked to refresh its state (after a ride, when the window regains focus).
  void RequestServiceRefresh();
  int64_t freeGiftWaitTime() const { return freeGiftWaitTime_; }
  int serviceRefreshes() const { return serviceRefreshes_; }

  // ---- prompts (MenuPrompts.cpp) ----
  // At most one prompt on the first entry of a run, once the player has been
  // asked about notifications on an earlier start: the service's message,
  // else its gift, else the reordered levels, else the rating request.
  void ShowStartUpPrompts();
  void ShowMessage(const Message& message);
  void ShowDeveloperGiftPanel(const std::string& message, int32_t gems);
  void ShowReorderedAlert();
  void ShowRateStarsPanel();
  // `store`: "amazon", "googlePlay" or, on the desktop, "projectPage".
  void ShowRateStoreRedirect(const std::string& store);
  void OpenStore();
  void ShowFacebookPanel();
  void ShowQuitPanel();
  void Quit();
  void OpenFacebook();
  // The store the rating redirect names on this installation.
  static std::string RatingStore();

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool focused) override;

 private:
  void OnStateChanged();
  void UpdateFreeGift(int64_t wait);
  void TurnToSpotVehicle();
  void FocusFirstIn(engine::GameObject* panel);
  void RouteKeys();
  bool BuyLevel(const Level& level);
  bool UnlockVehicle(const engine::Prefab& vehicle);
  void AfterUnlock(const engine::Prefab& vehicle, bool ok);
  // The window's close at the menu: true when the quit question was put.
  bool AskToQuit();

  engine::Ref<engine::GameObject> current_;
  GameManager::StateChangedSubscription subscription_;
  double nextSlowUpdate_ = 0;
  int64_t freeGiftWaitTime_ = -1;
  int serviceRefreshes_ = 0;
  bool quitAsked_ = false;  // the quit question is on screen
  std::string spotVehicle_;  // a house spot's vehicle the garage turns to
  uint64_t spotVehicleFrame_ = 0;
};

}  // namespace cragway
