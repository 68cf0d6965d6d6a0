// The menu's free gift: the header button's badge lights when the gift is
// due and its doubling spot is ready; the pop-up doubles the gift by a
// watched spot and credits it on its yes button. And a house spot's wish
// (a vehicle to look at) opens the garage on that vehicle.

#include <gtest/gtest.h>

#include <memory>

#include "ads/FreeGiftScript.h"
#include "ads/MonetizationManager.h"
#include "ads/SpotLink.h"
#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/Utility.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/KeyCode.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "menus/Garage.h"
#include "menus/MenuScript.h"
#include "menus/ModalPanel.h"
#include "tests/support/ScriptedAdvertising.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

// Runs the gift pop-up and the garage link in the real menu scene, against a scripted spot service
// and a configuration whose gift is 5. The fixture installs both services before a test loads the
// menu, and each test calls LoadMenu before it touches `menu`, which is null until then. The tests
// click through the harness, step frames until animations and slow updates are over, and compare
// what the pop-up shows with the balance GameManager holds.
struct Configuration final : IRemoteConfigurationSource {
  RemoteConfiguration values;
  RemoteConfiguration remoteConfiguration() const override { return values; }
};

class FreeGiftPopUpTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Starts from a new profile, since a gift consumed in an earlier test would not be due in this
    // one.
    ResetStorage();
    ads = std::make_shared<ScriptedAdvertising>();
    config = std::make_shared<Configuration>();
    config->values.freeGift = 5;
    (*ads)[MonetizationManager::PlacementFreeGift];  // ready, finished when shown
    MonetizationManager::SetService(ads);
    GameServices::SetRemoteConfiguration(config);
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    // The harness is released before the base class tears the world down, the reverse of the order
    // in SetUp.
    harness.reset();
    WorldTest::TearDown();
    ResetStorage();
  }
  static void ResetStorage() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
    SpotLinks::Clear();
  }
  void LoadMenu() {
    engine::SceneManager::LoadSceneNow("Main");
    menu = engine::GameObject::FindObjectOfType<MenuScript>();
    ASSERT_NE(menu, nullptr);
    Frames(30);  // the header's slow update has run
  }
  bool BadgeLit() const { return menu->freeGiftBadge->activeInHierarchy(); }
  FreeGiftScript& gift() { return *menu->freeGiftPopUpTransform->GetComponent<FreeGiftScript>(); }

  std::shared_ptr<ScriptedAdvertising> ads;
  std::shared_ptr<Configuration> config;
  std::unique_ptr<UiHarness> harness;
  MenuScript* menu = nullptr;
};

TEST_F(FreeGiftPopUpTest, BadgeLightsOnlyForADueGiftWithAReadySpot) {
  struct Case {
    bool due, ready, lit;
  };
  // Each condition is switched off alone, so a badge that ignored either of them would fail one
  // case.
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "due " << c.due << " ready " << c.ready);
    ResetStorage();  // a new profile: its gift is due
    // Consuming the gift restarts its wait, so it is no longer due. This comes before LoadMenu, so
    // the header's first update already sees the final state.
    if (!c.due) GameManager::ConsumeFreeGift(0);
    (*ads)[MonetizationManager::PlacementFreeGift].ready = c.ready;
    LoadMenu();
    EXPECT_EQ(BadgeLit(), c.lit);
  }
}

TEST_F(FreeGiftPopUpTest, ThePopUpDoublesAWatchedGiftAndCreditsItOnYes) {
  GameManager::setJams(0);
  LoadMenu();
  harness->Click(menu->freeGiftButton->gameObject());
  Frames(20);
  ModalPanel& modal = *ModalPanel::instance();
  ASSERT_TRUE(modal.visible());
  ASSERT_TRUE(gift().gameObject().activeInHierarchy());
  // The configured 5 is shown first and a finished spot makes it 10, while the balance stays 0
  // until yes is clicked.
  EXPECT_EQ(gift().jamsText->text(), "5");
  ASSERT_TRUE(gift().doubleButton->activeInHierarchy());
  harness->Click(*gift().doubleButton);
  EXPECT_EQ(ads->shown, std::vector<std::string>{"freeGift"});
  EXPECT_EQ(gift().jamsText->text(), "10");
  EXPECT_FALSE(gift().doubleButton->activeInHierarchy());
  EXPECT_EQ(GameManager::jams(), 0);
  harness->Click(modal.yesButton->gameObject());
  Frames(20);
  EXPECT_FALSE(modal.visible());
  EXPECT_EQ(GameManager::jams(), 10);
  // A wait above 0 shows that yes also used the gift up and did not merely credit it.
  EXPECT_GT(GameManager::freeGiftWaitTime(), 0);
}

TEST_F(FreeGiftPopUpTest, KeysDuringASpotDoNotReachTheMenu) {
  (*ads)[MonetizationManager::PlacementFreeGift].finishAtOnce = false;
  GameManager::setJams(0);
  LoadMenu();
  harness->Click(menu->freeGiftButton->gameObject());
  Frames(20);
  // With finishAtOnce off the spot stays open after this click, so the Escape below arrives while
  // it is still showing.
  harness->Click(*gift().doubleButton);
  ASSERT_TRUE(ads->open());
  // Escape would close the dialog (and credit the gift undoubled).
  harness->input().Tap(engine::KeyCode::Escape);
  Frames(20);
  EXPECT_TRUE(ModalPanel::instance()->visible());
  EXPECT_EQ(GameManager::jams(), 0);
  ads->Finish(ShowResult::Finished);
  EXPECT_EQ(gift().jamsText->text(), "10");
  // Afterwards the menu has its keys back.
  harness->input().Tap(engine::KeyCode::Escape);
  Frames(20);
  EXPECT_FALSE(ModalPanel::instance()->visible());
  EXPECT_EQ(GameManager::jams(), 10);
}

TEST_F(FreeGiftPopUpTest, ASpotsVehicleWishOpensTheGarageOnThatVehicle) {
  LoadMenu();
  // The request waits in SpotLinks until the menu's frames take it; pending() turning false shows
  // that it was used up.
  SpotLinks::Request({SpotLink::Kind::Vehicle, "hauler"});
  Frames(30);
  EXPECT_FALSE(SpotLinks::pending());
  EXPECT_TRUE(menu->carPanel->activeInHierarchy());
  auto* cars = menu->carPanel->GetComponentInChildren<ScrollRectScript>();
  ASSERT_NE(cars, nullptr);
  ASSERT_NE(cars->GetSelected(), nullptr);
  EXPECT_EQ(cars->GetSelected()->identifier(), "hauler");
}

}  // namespace
}  // namespace cragway::test
