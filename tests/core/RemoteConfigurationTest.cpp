// The remote configuration's built-in values, and what the game state's
// readers of it see: with no online client exactly a new record's values,
// with one exactly the configuration in force (no reader keeps a copy of
// its own).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/RemoteConfiguration.h"
#include "core/Utility.h"
#include "tests/core/GameStateFixture.h"

namespace cragway::test {
namespace {

// The numbers are written out because the reader test below compares with a new record and would
// follow a changed default without failing.
TEST(RemoteConfigurationRecord, ANewRecordHoldsTheBuiltInValues) {
  const RemoteConfiguration c;
  EXPECT_EQ(c.version, std::nullopt);
  EXPECT_EQ(c.gemsInitial, 15);
  EXPECT_EQ(c.coinsInitial, 2500);
  EXPECT_EQ(c.coinsPerGem, 750);
  EXPECT_EQ(c.adsGameOverReward, 1000);
  EXPECT_EQ(c.freeGiftInterval, 14400);
  EXPECT_EQ(c.freeGift, 3);
  EXPECT_FALSE(c.ratingAsk);
  EXPECT_EQ(c.ratingThreshold, 5);
  EXPECT_EQ(c.refuelGems, 5);
  EXPECT_TRUE(c.tutorialEnabled) << "new players see the tutorial";
  EXPECT_FALSE(c.sneakPeek);
  EXPECT_FALSE(c.fuelDisabled);
  EXPECT_EQ(c.postRollInterval, -1);
  EXPECT_EQ(c.levelCoins, std::nullopt);
}

TEST(RemoteConfigurationRecord, LevelCoinsComeFromTheMapOrAreZero) {
  RemoteConfiguration c;
  EXPECT_EQ(c.GetLevelCoins("forest01"), 0) << "no map";
  // A missing map and a missing entry both give 0, so a caller cannot tell them apart by the
  // result.
  c.levelCoins = {{"forest02", 900}};
  EXPECT_EQ(c.GetLevelCoins("forest01"), 0) << "no entry";
  EXPECT_EQ(c.GetLevelCoins("forest02"), 900);
}

TEST(RemoteConfigurationRecord, WithoutTheOnlineClientEveryCallGivesANewRecord) {
  RemoteConfiguration first = GameServices::remoteConfiguration();
  EXPECT_EQ(first, RemoteConfiguration{});
  first.coinsPerGem = 1;
  EXPECT_EQ(GameServices::remoteConfiguration(), RemoteConfiguration{}) << "a reader's copy changes nothing";
}

// Time stands still during the reader test, so the wait after a gift is the whole interval, for
// example 99, with no seconds lost.
int64_t g_now = 1'700'000'000;
int64_t FixedNow() { return g_now; }

using ConfigurationReaders = GameStateTest;

// Each reader of the game state, and what it must show for a configuration.
struct Reader {
  const char* name;
  // May change coins, gems or the gift time while it measures, so each call needs a fresh start.
  std::function<int64_t()> seen;
  std::function<int64_t(const RemoteConfiguration&)> expected;
};

TEST_F(ConfigurationReaders, SeeTheBuiltInValuesWithoutAServiceAndTheServiceValuesWithOne) {
  const std::vector<Reader> readers = {
      {"gems of a new profile", [] { return GameManager::jams(); },
       [](const RemoteConfiguration& c) { return c.gemsInitial; }},
      {"coins of a new profile", [] { return GameManager::coins(); },
       [](const RemoteConfiguration& c) { return c.coinsInitial; }},
      {"coins for a converted gem",
       [] {
         GameManager::setJams(1);
         // The starting coins depend on the configuration too, so only the difference counts: with
         // the changed values 1234 becomes 1384, which gives 150.
         int32_t before = GameManager::coins();
         EXPECT_TRUE(GameManager::ConvertJams(1));
         return GameManager::coins() - before;
       },
       [](const RemoteConfiguration& c) { return c.coinsPerGem; }},
      {"an upgrade affordable with one gem",
       [] {
         // With no coins, the upgrade can be paid for only by what one gem is worth: 750 covers
         // the price of 200 and gives 1, while 150 does not and gives 0.
         GameManager::setCoins(0);
         GameManager::setJams(1);
         return GameManager::CanUpgrade(Vehicle("coin"), 0, 0) ? 1 : 0;
       },
       [](const RemoteConfiguration& c) { return c.coinsPerGem >= GameManager::GetUpgradePrice(Vehicle("coin"), 0, 2); }},
      {"wait after a free gift",
       [] {
         GameManager::ConsumeFreeGift(1);
         return GameManager::freeGiftWaitTime();
       },
       [](const RemoteConfiguration& c) { return c.freeGiftInterval; }},
  };
  RemoteConfiguration changed;
  // Each value set here differs from its built-in one, so a reader that held on to the built-in
  // value would fail in the second pass.
  changed.gemsInitial = 7;
  changed.coinsInitial = 1234;
  changed.coinsPerGem = 150;  // less than the upgrade's 200
  changed.freeGiftInterval = 99;

  // The empty optional stands for no configuration service and is compared with a new record; the
  // second pass uses the changed values.
  for (const std::optional<RemoteConfiguration>& inForce : {std::optional<RemoteConfiguration>(), std::optional(changed)}) {
    const RemoteConfiguration expected = inForce.value_or(RemoteConfiguration{});
    for (const Reader& reader : readers) {
      // Names the reader and the pass in a failure, also for the check inside the gem conversion.
      SCOPED_TRACE(std::string(reader.name) + (inForce ? ", configuration set" : ", no configuration service"));
      Restart();
      // A stored profile would be read back with its old coins and gems, and the initial amounts
      // would not show; with empty storage a new profile is made.
      ResetStorage();
      DateTimeExtenstions::SetClock(&FixedNow);
      // Restart has put the fake configuration back in force, so setting its values is enough even
      // after a pass that removed it. This must come before the reader runs, since a new profile
      // takes its amounts from it.
      if (inForce) config->values = *inForce;
      else GameServices::SetRemoteConfiguration(nullptr);
      EXPECT_EQ(reader.seen(), reader.expected(expected));
    }
  }
}

}  // namespace
}  // namespace cragway::test
