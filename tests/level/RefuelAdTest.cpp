// The refuel placement of the out-of-fuel prompt, through the game's
// advertising facade with the scripted service: a watched spot refuels
// without gems once per ride; a spot that fails gives nothing and keeps the
// offer.

#include <gtest/gtest.h>

#include <memory>

#include "ads/MonetizationManager.h"
#include "tests/level/RideFixture.h"
#include "tests/support/ScriptedAdvertising.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

bool Active(const engine::Ref<engine::GameObject>& g) { return g && g->activeInHierarchy(); }

class RefuelAdTest : public RideTest {
 protected:
  void SetUp() override {
    ads = std::make_shared<ScriptedAdvertising>();
    (*ads)["refuel"];  // ready, finished when shown
    RideTest::SetUp();
    config->values.refuelGems = 10;
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    harness.reset();
    RideTest::TearDown();
  }
  void InstallServices() override {
    RideTest::InstallServices();
    MonetizationManager::SetService(ads);
  }
  // The tank runs dry: the prompt shows.
  void RunDry() {
    car().remainingFuel = 0;
    Frames(2);
    ASSERT_TRUE(ride().outOfFuel);
    ASSERT_TRUE(Active(refuel().refuelPromptPanel));
  }
  void WatchAd() { harness->Click(refuel().refuelPromptWatchAdClick->gameObject()); }

  std::shared_ptr<ScriptedAdvertising> ads;
  std::unique_ptr<UiHarness> harness;
};

TEST_F(RefuelAdTest, AWatchedSpotRefuelsWithoutGemsOncePerRide) {
  Load();
  StartRide();
  GameManager::setJams(100);
  RunDry();
  ASSERT_TRUE(Active(refuel().refuelPromptWatchAdButton));
  WatchAd();
  EXPECT_EQ(ads->shown, std::vector<std::string>{"refuel"});
  EXPECT_FLOAT_EQ(car().remainingFuel, 1);
  EXPECT_EQ(GameManager::jams(), 100);
  EXPECT_FALSE(Active(refuel().refuelPromptPanel));
  EXPECT_FALSE(level->paused());

  // The second time the tank runs dry only gems refuel.
  RunDry();
  EXPECT_FALSE(Active(refuel().refuelPromptWatchAdButton));
  EXPECT_TRUE(refuel().refuelPromptJamsButton->gameObject().activeInHierarchy());
}

TEST_F(RefuelAdTest, ASpotThatFailsOrIsSkippedGivesNothingAndKeepsTheOffer) {
  Load();
  StartRide();
  GameManager::setJams(100);
  RunDry();
  for (ShowResult result : {ShowResult::Failed, ShowResult::Skipped}) {
    SCOPED_TRACE(static_cast<int>(result));
    ads->placements["refuel"].result = result;
    WatchAd();
    EXPECT_FLOAT_EQ(car().remainingFuel, 0);
    EXPECT_EQ(GameManager::jams(), 100);
    EXPECT_TRUE(ride().outOfFuel);
    EXPECT_TRUE(Active(refuel().refuelPromptPanel));
    EXPECT_TRUE(Active(refuel().refuelPromptWatchAdButton));
    EXPECT_FALSE(level->paused());  // the ride goes on after the spot
  }
  // Watched to the end at last: the refuel comes.
  ads->placements["refuel"].result = ShowResult::Finished;
  WatchAd();
  EXPECT_FLOAT_EQ(car().remainingFuel, 1);
  EXPECT_EQ(ads->shown.size(), 3u);
}

TEST_F(RefuelAdTest, NoSpotReadyHidesTheOffer) {
  ads->placements["refuel"].ready = false;
  Load();
  StartRide();
  RunDry();
  EXPECT_FALSE(Active(refuel().refuelPromptWatchAdButton));
  EXPECT_FALSE(Active(refuel().refuelPromptWatchAdArrow));
}

}  // namespace
}  // namespace cragway::test
