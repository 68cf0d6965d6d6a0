#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/PlayerPrefsHelper.h"
#include "engine/core/Log.h"
#include "tests/core/GameStateFixture.h"

namespace cragway::test {
namespace {

using Score = PlayerData::Score;

// The current time in seconds as the tests see it. Tests move time by adding to it, as in 3000
// seconds of waiting for a gift.
int64_t g_now = 1'700'000'000;
// Reads the variable at each call, so a test can move the time after the function has been
// installed as the clock.
int64_t FixedNow() { return g_now; }

// Makes three changes in its first Update and notes how many announcements it had seen.
struct Changer final : engine::Component {
  ENGINE_COMPONENT(Changer)
  int* seen = nullptr;
  // A count of calls cannot be -1, so this value left in place would show that Update did not run.
  int atUpdate = -1;
  void Update() override {
    // Copied before the three changes below, so it holds the count as it stood when this Update
    // began.
    atUpdate = *seen;
    GameManager::AddCoins(5, false);
    GameManager::AddCoins(7, false);
    GameManager::StateChanged();
    // Stops the component after one Update. Otherwise later frames would add coins again and bring
    // further announcements, and the test expects the count to stay at 2.
    setEnabled(false);
  }
};
ENGINE_REGISTER_COMPONENT(Changer)

class GameManagerTest : public GameStateTest {
 protected:
  // The clock variable lives longer than one test and some tests move it, so it goes back to the
  // start value first. The base set-up comes second, so a clock read during it through FixedNow
  // gets that value.
  void SetUp() override {
    g_now = 1'700'000'000;
    GameStateTest::SetUp();
  }
  void InstallServices() override {
    GameStateTest::InstallServices();
    // Set after the base has installed its services, so that this clock is the one left in place
    // even if the base sets one too.
    DateTimeExtenstions::SetClock(&FixedNow);
  }
};

// ---- the state-changed event ----

TEST_F(GameManagerTest, ChangesInOneFrameGiveOneAnnouncementAtItsEnd) {
  // Counts handler calls, with one already used up by subscribing. Every later expectation builds
  // on that first call.
  int calls = 0;
  auto sub = GameManager::SubscribeOnStateChanged([&] { ++calls; });
  EXPECT_EQ(calls, 1);  // at once, before any change

  Frames(1);
  EXPECT_EQ(calls, 1);  // nothing changed

  // Changes made during a frame's work are announced at the end of that frame.
  auto* changer = engine::GameObject::Create("changer")->AddComponent<Changer>();
  changer->seen = &calls;
  // The Update in this frame makes three changes, yet the count is to rise only by one, from 1 to
  // 2.
  Frames(1);
  EXPECT_EQ(changer->atUpdate, 1);  // no subscriber runs inside the change
  EXPECT_EQ(calls, 2);
  // The player starts with 2500 coins, and the two additions of 5 and 7 make 2512. Both count
  // although they share one announcement.
  EXPECT_EQ(GameManager::coins(), 2500 + 12);
  Frames(2);
  EXPECT_EQ(calls, 2);

  // Unsubscribed handlers are not called.
  sub.reset();
  // The change comes after the handler was dropped, so the frame end that follows has something to
  // announce but must leave the count at 2.
  GameManager::StateChanged();
  Frames(1);
  EXPECT_EQ(calls, 2);
}

// The first handler removes the second in the middle of an announcement, and another one throws.
// The list of handlers must survive both, and the handler at the end must still be reached.
TEST_F(GameManagerTest, HandlersMayUnsubscribeDuringTheAnnouncement) {
  std::vector<std::string> order;
  // Declared before the handlers because the first lambda refers to the second subscription, which
  // is filled in only afterwards.
  GameManager::StateChangedSubscription first, second;
  // Handlers also run at the moment they subscribe. While this is false, those early calls neither
  // drop a subscription nor throw.
  bool armed = false;
  first = GameManager::SubscribeOnStateChanged([&] {
    order.push_back("first");
    if (armed) second.reset();
  });
  second = GameManager::SubscribeOnStateChanged([&] { order.push_back("second"); });
  auto failing = GameManager::SubscribeOnStateChanged([&] {
    if (armed) throw std::runtime_error("broken menu");
  });
  auto third = GameManager::SubscribeOnStateChanged([&] { order.push_back("third"); });
  // Subscribing has already put "first", "second" and "third" in the list. Clearing it leaves only
  // what the announcement adds.
  order.clear();
  armed = true;
  engine::LogCapture log;
  GameManager::StateChanged();
  Frames(1);
  // "second" is missing although it was still subscribed when the announcement began: a handler
  // dropped midway is skipped. "third" comes after the throwing handler and still runs.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
  EXPECT_TRUE(log.contains(engine::LogLevel::Error, "broken menu"));
  // A failing handler does not stop later announcements.
  order.clear();
  // With this off again nothing throws, but "second" stays away because its subscription was
  // released for good.
  armed = false;
  GameManager::StateChanged();
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
}

// A subscription may outlive the manager. Releasing it must cope with there being no instance, and
// must not bring one into being by asking for it.
TEST_F(GameManagerTest, UnsubscribingAfterShutdownDoesNotRecreateTheManager) {
  auto sub = GameManager::SubscribeOnStateChanged([] {});
  engine::Runtime::Reset();
  EXPECT_FALSE(GameManager::HasInstance());
  sub.reset();
  EXPECT_FALSE(GameManager::HasInstance());
}

// ---- currencies and timed offers ----

TEST_F(GameManagerTest, SpendAndConvertGems) {
  // At 100 coins a gem, converting 3 of the 5 gems leaves 2 and adds 300 coins.
  config->values.coinsPerGem = 100;
  GameManager::setJams(5);
  SaveCounter saves;
  int coins = GameManager::coins();
  EXPECT_TRUE(GameManager::ConvertJams(3));
  EXPECT_EQ(GameManager::jams(), 2);
  EXPECT_EQ(GameManager::coins(), coins + 300);
  // Taking the gems and adding the coins end in a single save, not one for each currency.
  EXPECT_EQ(saves.count(), 1);

  // Only 2 gems are left, so a request for 3 is refused as a whole: nothing is partly converted
  // and nothing is saved, not even when the spend asks for it with true.
  EXPECT_FALSE(GameManager::ConvertJams(3));
  EXPECT_FALSE(GameManager::SpendJams(3, true));
  EXPECT_EQ(GameManager::jams(), 2);
  EXPECT_EQ(GameManager::coins(), coins + 300);
  EXPECT_EQ(saves.count(), 1);
  // With false as the second argument the gems are taken without a save, so the count stays at 1.
  EXPECT_TRUE(GameManager::SpendJams(2, false));
  EXPECT_EQ(GameManager::jams(), 0);
  EXPECT_EQ(saves.count(), 1);
}

TEST_F(GameManagerTest, CoinDoubler) {
  GameManager::SetCoinDoublerValidTimestamp(g_now - 10);
  // The end lies 10 seconds in the past, and the remaining time is reported as 0, not as -10.
  EXPECT_EQ(GameManager::CoinDoublerValidTime(), 0);
  GameManager::SetCoinDoublerValidTimestamp(g_now + 90);
  EXPECT_EQ(GameManager::CoinDoublerValidTime(), 90);
  EXPECT_FALSE(GameManager::DoubleCoins());  // setting the time alone announces nothing

  // An announcement while the doubler runs turns doubling on.
  GameManager::StateChanged();
  Frames(1);
  EXPECT_TRUE(GameManager::DoubleCoins());
  // It stays on after the doubler ran out, until the next start or restart.
  g_now += 100;
  GameManager::StateChanged();
  Frames(1);
  EXPECT_TRUE(GameManager::DoubleCoins());
  // The clock is now 10 seconds past the end, as 100 seconds went by on a doubler of 90. The
  // restart looks at the time again and so turns doubling off.
  GameManager::RestartGame();
  EXPECT_FALSE(GameManager::DoubleCoins());
}

TEST_F(GameManagerTest, FreeGift) {
  config->values.freeGiftInterval = 3600;
  // No gift has been taken yet, so there is nothing to wait for. Taking one starts the full
  // interval, and 3000 of its 3600 seconds later 600 remain.
  EXPECT_EQ(GameManager::freeGiftWaitTime(), 0);
  int gems = GameManager::jams();
  SaveCounter saves;
  GameManager::ConsumeFreeGift(3);
  EXPECT_EQ(GameManager::jams(), gems + 3);
  EXPECT_EQ(saves.count(), 1);
  EXPECT_EQ(GameManager::freeGiftWaitTime(), 3600);
  g_now += 3000;
  EXPECT_EQ(GameManager::freeGiftWaitTime(), 600);
}

// ---- levels ----

TEST_F(GameManagerTest, LevelCheck) {
  // One row per set of stored scores. The next level is the first in catalog order that is not
  // completed, and reordered tells that a level behind it already has a score.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> scores;  // level, completed
    const char* next;                                  // nullptr: none
    bool reordered;
    // The order counts: in the "B inserted before C" row the check opens B after C was stored, so
    // B comes last and not in catalog order.
    std::vector<std::string> scoredAfter;
  };
  const Case cases[] = {
      {"new player", {}, "A", false, {"A"}},
      {"A done, B open", {{"A", true}, {"B", false}}, "B", false, {"A", "B"}},
      // A level was inserted before one the player had reached.
      {"B inserted before C", {{"A", true}, {"C", false}}, "B", true, {"A", "C", "B"}},
      {"A not completed, C scored", {{"A", false}, {"C", true}}, "A", true, {"A", "C"}},
      {"all completed", {{"A", true}, {"B", true}, {"C", true}}, nullptr, false, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    TextMap<Score> scores;
    for (const auto& [id, done] : c.scores) scores.insert(id, Score(done ? 1.0f : 0.2f, done, 10, 5));
    // Replaces all scores, so the answers from the row before must not linger. Each row relies on
    // the level check working from the new set.
    GameManager::setBestScores(scores);
    const Level* next = GameManager::nextLevel();
    if (c.next) {
      // An ASSERT and not an EXPECT, because the next line reads through the pointer.
      ASSERT_NE(next, nullptr) << c.name;
      EXPECT_EQ(next->identifier, c.next) << c.name;
    } else {
      EXPECT_EQ(next, nullptr) << c.name;
    }
    EXPECT_EQ(GameManager::LevelsReordered(), c.reordered) << c.name;
    std::vector<std::string> keys;
    // Read after nextLevel, because the check itself may add an entry: the new player starts with
    // no scores and ends up with one for "A".
    for (const auto& [k, v] : GameManager::bestScores()) keys.push_back(k);
    EXPECT_EQ(keys, c.scoredAfter) << c.name;
  }
  // With every level done the menu falls back to the last one.
  EXPECT_EQ(GameManager::LastLevel()->identifier, "C");
  EXPECT_TRUE(GameManager::FirstLevelCompleted());
}

// A world that is coming soon has no scenes: its levels are never the next
// level, so nothing sends a player there (the last open level done, there is
// no next level at all).
TEST_F(GameManagerTest, LevelsOfAComingSoonWorldAreNeverNext) {
  nlohmann::json catalog = Catalog({"A", "B", "C"});
  catalog["worlds"][1]["comingSoon"] = true;
  // The changed catalog has to be in place before Restart, so that the manager starts again with
  // it.
  CatalogResources::Register("GameSettings", catalog);
  Restart();
  TextMap<Score> scores;
  scores.insert("A", Score(1, true, 10, 5));
  scores.insert("B", Score(1, true, 10, 5));
  GameManager::setBestScores(scores);
  // A and B are completed and C has no score, which would make C the next level if its world were
  // open.
  EXPECT_EQ(GameManager::nextLevel(), nullptr);
  EXPECT_FALSE(GameManager::bestScores().contains("C")) << "a coming-soon level is not opened";
  EXPECT_FALSE(GameManager::settings().levels[2].playable());
  EXPECT_TRUE(GameManager::settings().levels[1].playable());
}

TEST_F(GameManagerTest, BuyLevel) {
  struct Case {
    const char* name;
    // Gems come first, then coins. A gem part above zero makes it a gem price: with Price(5, 300)
    // and 10 gems, 5 gems go and the 1000 coins stay, and with 4 gems the purchase fails instead
    // of falling back to coins.
    Price price;
    int coins, jams;
    bool bought;
    int coinsAfter, jamsAfter;
  };
  const Case cases[] = {
      {"gems only when gem-priced", Price(5, 300), 1000, 10, true, 1000, 5},
      {"coins when not gem-priced", Price(0, 300), 1000, 10, true, 700, 10},
      {"too few gems, coins unused", Price(5, 300), 1000, 4, false, 1000, 4},
      {"too few coins", Price(0, 300), 299, 10, false, 299, 10},
      {"exactly enough", Price(0, 300), 300, 0, true, 0, 0},
  };
  for (const auto& c : cases) {
    // An earlier row may have bought C, so the scores are emptied to make it unowned again.
    GameManager::setBestScores({});
    GameManager::setCoins(c.coins);
    GameManager::setJams(c.jams);
    // Set for every row because a purchase discards the prices. B is not bought here; its price
    // only shows whether the whole list was dropped or kept.
    GameManager::SetLevelPrices({{"C", c.price}, {"B", Price(0, 1)}});
    online->levelsBought.clear();
    // Created after the set-up calls, so that it counts only saves made by the purchase.
    SaveCounter saves;
    EXPECT_EQ(GameManager::BuyLevel("C"), c.bought) << c.name;
    EXPECT_EQ(GameManager::coins(), c.coinsAfter) << c.name;
    EXPECT_EQ(GameManager::jams(), c.jamsAfter) << c.name;
    auto score = GameManager::GetBestScore("C");
    if (c.bought) {
      ASSERT_TRUE(score) << c.name;
      // Owning a level shows as an entry with an empty score, which differs from having no entry
      // at all.
      EXPECT_EQ(*score, Score::NONE) << c.name;
      // Prices are discarded until the service sends fresh ones.
      EXPECT_FALSE(GameManager::GetLevelPrice("B")) << c.name;
      ASSERT_EQ(online->levelsBought.size(), 1u) << c.name;
      EXPECT_EQ(online->levelsBought[0].first, "C");
      EXPECT_EQ(online->levelsBought[0].second, c.price);
      EXPECT_EQ(saves.count(), 1) << c.name;
    } else {
      EXPECT_FALSE(score) << c.name;
      EXPECT_TRUE(GameManager::GetLevelPrice("B")) << c.name;
      EXPECT_TRUE(online->levelsBought.empty()) << c.name;
      EXPECT_EQ(saves.count(), 0) << c.name;
    }
  }
  EXPECT_FALSE(GameManager::BuyLevel("nowhere"));  // no price known
}

TEST_F(GameManagerTest, BoughtLevelDoesNotMoveTheNextLevel) {
  GameManager::SetLevelPrices({{"C", Price(0, 10)}});
  // This call also makes the manager work out and keep its level check before the purchase, which
  // the expectation on LevelsReordered below depends on.
  ASSERT_EQ(GameManager::nextLevel()->identifier, "A");
  ASSERT_TRUE(GameManager::BuyLevel("C"));
  EXPECT_EQ(GameManager::nextLevel()->identifier, "A");
  EXPECT_FALSE(GameManager::LevelsReordered());  // cached from before the purchase
  int calls = 0;
  // Subscribed after the purchase, whose announcement still waits for the frame end. The handler
  // runs once on subscribing and once for the purchase, which gives 2.
  auto sub = GameManager::SubscribeOnStateChanged([&] { ++calls; });
  Frames(1);
  EXPECT_EQ(calls, 2);  // the purchase is announced
}

TEST_F(GameManagerTest, SelectLevel) {
  GameManager::setBestScores({{"A", Score(1, true, 100, 10)}});
  GameManager::SelectLevel(CatalogLevel("A"));
  // A has a completed score and C has none, which is what separates the two answers about
  // replaying.
  EXPECT_TRUE(GameManager::replaying());
  EXPECT_EQ(engine::PlayerPrefs::GetString("last_world"), "w1");
  GameManager::SelectLevel(CatalogLevel("C"));
  EXPECT_FALSE(GameManager::replaying());
  EXPECT_EQ(engine::PlayerPrefs::GetString("last_world"), "w2");
  EXPECT_EQ(GameManager::level()->identifier, "C");
  EXPECT_FALSE(GameManager::GetBestScore());  // the selected level has none
}

// ---- vehicles ----

TEST_F(GameManagerTest, FreeVehicleIsOwned) {
  EXPECT_EQ(GameManager::unlockedVehicles(), std::vector<std::string>{"free"});
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("free"));
  EXPECT_FALSE(GameManager::IsVehicleUnlocked("coin"));
}

TEST_F(GameManagerTest, CoinVehicleWithExactlyEnoughCoins) {
  GameManager::setCoins(20000);
  // The answer has three states: -1 means the callback has not run, 0 means refused and 1 means
  // granted.
  int before = 0, answer = -1;
  SaveCounter saves;
  EXPECT_TRUE(GameManager::UnlockVehicle(Vehicle("coin"), [&] { ++before; }, [&](bool ok) { answer = ok; }));
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(before, 0);  // no busy indicator for a coin purchase
  EXPECT_EQ(GameManager::coins(), 0);
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("coin"));
  EXPECT_EQ(saves.count(), 1);
  EXPECT_EQ(online->vehiclesReported, std::vector<std::string>{"coin"});

  // Already owned: succeeds at once without paying again.
  answer = -1;
  // The balance is 0 by now, so a second charge of 20000 could not succeed. The true result has to
  // come from ownership.
  EXPECT_TRUE(GameManager::UnlockVehicle(Vehicle("coin"), {}, [&](bool ok) { answer = ok; }));
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(GameManager::coins(), 0);
}

TEST_F(GameManagerTest, CoinVehicleTooExpensive) {
  GameManager::setCoins(19999);
  bool called = false;
  // One coin short of the price. The refusal shows only in the return value and neither callback
  // runs, so a caller must not wait for an answer after false.
  EXPECT_FALSE(GameManager::UnlockVehicle(Vehicle("coin"), [&] { called = true; }, [&](bool) { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(GameManager::coins(), 19999);
  EXPECT_TRUE(online->vehiclesReported.empty());
}

TEST_F(GameManagerTest, GemVehicleWaitsForTheService) {
  // The refused pass comes last on purpose of the checks after the loop: they need the gem vehicle
  // still locked.
  for (bool confirmed : {true, false}) {
    // Both passes must begin without the vehicle, and the confirmed pass leaves it owned.
    Restart();
    ResetStorage();
    GameManager::setJams(10);
    int before = 0, answer = -1;
    // True means here that the purchase was started, not that the vehicle is owned. The answer
    // comes later through the second callback.
    EXPECT_TRUE(GameManager::UnlockVehicle(Vehicle("gem"), [&] { ++before; }, [&](bool ok) { answer = ok; }));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(GameManager::jams(), 10);  // nothing taken before the answer
    ASSERT_EQ(online->vehiclePurchases.size(), 1u);
    EXPECT_EQ(online->vehiclePurchases[0].first, "gem");

    SaveCounter saves;
    // The callback is moved out and the list emptied before the call, so a request recorded during
    // it would not mix with the old one, and the check after the loop sees only new requests.
    auto callback = std::move(online->vehiclePurchases[0].second);
    online->vehiclePurchases.clear();
    callback(confirmed);
    EXPECT_EQ(answer, confirmed ? 1 : 0);
    // The 10 gems are taken on confirmation only. After a refusal there is nothing to give back.
    EXPECT_EQ(GameManager::jams(), confirmed ? 0 : 10);
    EXPECT_EQ(GameManager::coins(), 2500);  // the coin price is not taken from a gem vehicle
    EXPECT_EQ(GameManager::IsVehicleUnlocked("gem"), confirmed);
    EXPECT_EQ(saves.count(), confirmed ? 1 : 0);
  }
  // One gem short of 10. The balance is checked before the service is asked, so no request is
  // recorded.
  GameManager::setJams(9);
  EXPECT_FALSE(GameManager::UnlockVehicle(Vehicle("gem")));
  EXPECT_TRUE(online->vehiclePurchases.empty());
}

// The service may answer when the manager is already gone. The caller still gets its answer, but
// the handling must not create a new manager to book the purchase.
TEST_F(GameManagerTest, LateServiceAnswerAfterShutdownIsHarmless) {
  GameManager::setJams(10);
  int answer = -1;
  GameManager::UnlockVehicle(Vehicle("gem"), {}, [&](bool ok) { answer = ok; });
  auto callback = std::move(online->vehiclePurchases.at(0).second);
  engine::Runtime::Reset();
  callback(true);
  EXPECT_EQ(answer, 1);
  EXPECT_FALSE(GameManager::HasInstance());
}

// On television ownership follows from the device alone. Unlocking succeeds at once with 0 coins,
// and nothing is reported as bought.
TEST_F(GameManagerTest, EveryVehicleIsOpenOnTelevision) {
  device->tv = true;
  GameManager::setCoins(0);
  int answer = -1;
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("coin"));
  EXPECT_TRUE(GameManager::UnlockVehicle(Vehicle("coin"), {}, [&](bool ok) { answer = ok; }));
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(online->vehiclesReported.empty());
}

TEST_F(GameManagerTest, EarlyAccess) {
  GameManager::setJams(7);
  // Early access costs 8 gems here, so 7 are refused at once. With 8 it takes the same path as a
  // gem vehicle: the gems stay until the service confirms, then drop to 0.
  EXPECT_FALSE(GameManager::UnlockEarlyAccessVehicle(Vehicle("early")));
  GameManager::setJams(8);
  int answer = -1;
  EXPECT_TRUE(GameManager::UnlockEarlyAccessVehicle(Vehicle("early"), [&](bool ok) { answer = ok; }));
  EXPECT_EQ(GameManager::jams(), 8);
  online->vehiclePurchases.at(0).second(true);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(GameManager::jams(), 0);
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("early"));
}

// Without an online service set, the answer arrives before UnlockVehicle returns, so the test has
// no callback to call by hand.
TEST_F(GameManagerTest, BuiltInClientConfirmsGemPurchases) {
  GameServices::SetOnline(nullptr);
  GameManager::setJams(10);
  int answer = -1;
  EXPECT_TRUE(GameManager::UnlockVehicle(Vehicle("gem"), {}, [&](bool ok) { answer = ok; }));
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(GameManager::jams(), 0);
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("gem"));
}

TEST_F(GameManagerTest, SelectVehicle) {
  // Selection goes by prefab, and the manager finds the catalog vehicle that belongs to it. The
  // identifier, not the prefab path, is what gets stored as the last vehicle.
  GameManager::SelectVehicle(engine::PrefabRef{"Vehicles/coin"});
  ASSERT_NE(GameManager::vehicle(), nullptr);
  EXPECT_EQ(GameManager::vehicle()->identifier, "coin");
  EXPECT_EQ(GameManager::vehiclePrefab()->name(), "Vehicles/coin");
  EXPECT_EQ(engine::PlayerPrefs::GetString("last_vehicle"), "coin");
}

// ---- upgrades ----

TEST_F(GameManagerTest, UpgradeBuysFitsAndLimits) {
  const VehicleIdentity& coin = Vehicle("coin");  // upgrade base 200
  GameManager::SelectVehicle(engine::PrefabRef{"Vehicles/coin"});
  // Exactly enough for two steps, 200 and 400.
  GameManager::setCoins(600);
  GameManager::setJams(0);
  // The last argument is the level to be reached. Level 2 costs the base of 200 and the price
  // doubles from there: 400 for level 3, 800 for level 4.
  EXPECT_EQ(GameManager::GetUpgradePrice(coin, 0, 2), 200);
  EXPECT_EQ(GameManager::GetUpgradePrice(coin, 3, 3), 400);  // same for every upgrade
  EXPECT_TRUE(GameManager::CanUpgrade(coin, 1, 0));

  SaveCounter saves;
  EXPECT_TRUE(GameManager::UpgradeVehicle(coin, 1));  // buys level 2 for 200
  EXPECT_TRUE(GameManager::UpgradeVehicle(coin, 1));  // buys level 3 for 400
  EXPECT_EQ(GameManager::coins(), 0);
  EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("coin", 1), 3);
  // Buying also fits the new level, so the bought and the fitted level rise together. Upgrade 0 is
  // untouched and stays at 1.
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("coin", 1), 3);
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("coin", 0), 1);
  EXPECT_EQ(saves.count(), 2);
  EXPECT_FALSE(GameManager::UpgradeVehicle(coin, 1));  // 800 needed
  EXPECT_FALSE(GameManager::CanUpgrade(coin, 1, 0));
  // Gems count toward what could be paid after converting them.
  GameManager::setJams(2);
  // Two gems at 400 coins each are worth 800, just the price of level 4.
  config->values.coinsPerGem = 400;
  EXPECT_TRUE(GameManager::CanUpgrade(coin, 1, 0));
  EXPECT_TRUE(GameManager::CanUpgradeAny(coin));
  EXPECT_FALSE(GameManager::UpgradeVehicle(coin, 1));  // buying itself needs the coins

  // Fitting down and up again within what was bought is free and not saved.
  EXPECT_TRUE(GameManager::DowngradeVehicle("coin", 1));
  // The second step down goes from level 2 to 1. Bought levels are kept, so going up to 2 again
  // costs nothing even with 0 coins.
  EXPECT_TRUE(GameManager::DowngradeVehicle("coin", 1));
  EXPECT_FALSE(GameManager::DowngradeVehicle("coin", 1));  // level 1 is the floor
  EXPECT_TRUE(GameManager::IsUpgradeUnlocked(coin, 1));
  EXPECT_TRUE(GameManager::UpgradeVehicle(coin, 1));
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("coin", 1), 2);
  EXPECT_EQ(GameManager::coins(), 0);
  EXPECT_EQ(saves.count(), 2);

  // A vehicle has four upgrades, numbered 0 to 3, so 4 is the first index out of range.
  EXPECT_THROW(GameManager::GetEquippedUpgradeLevel("coin", 4), std::out_of_range);
}

TEST_F(GameManagerTest, UpgradeLevelsAtTheMaximum) {
  const VehicleIdentity& coin = Vehicle("coin");
  // Far more than a step costs, so the refusals below come from the maximum level and not from the
  // price.
  GameManager::setCoins(1'000'000);
  GameManager::SetAvailableUpgradeLevel("coin", 0, 11);
  GameManager::SetUpgradeLevel("coin", 0, 11, false);
  GameManager::SetAvailableUpgradeLevel("coin", 2, 14);  // more than the catalog allows
  GameManager::SetUpgradeLevel("coin", 2, 13, false);

  // Not the selected vehicle: stored values are reported as stored.
  EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("coin", 2), 14);
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("coin", 2), 13);
  // The selected vehicle is limited to the catalog's maximum.
  GameManager::SelectVehicle(engine::PrefabRef{"Vehicles/coin"});
  EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("coin", 2), 11);
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("coin", 2), 11);

  EXPECT_FALSE(GameManager::CanUpgrade(coin, 0, 0));
  EXPECT_FALSE(GameManager::UpgradeVehicle(coin, 0));
  // Upgrade 2 is stored as 14 bought and 13 fitted. Both are read as 11 now, so there is no bought
  // level left to fit and none left to buy.
  EXPECT_FALSE(GameManager::UpgradeVehicle(coin, 2));
  EXPECT_EQ(GameManager::coins(), 1'000'000);
  EXPECT_TRUE(GameManager::CanUpgradeAny(coin));  // upgrade 1 is still at level 1
}

TEST_F(GameManagerTest, BoughtLevelAboveTheFittedOneIsFittedFree) {
  const VehicleIdentity& coin = Vehicle("coin");
  GameManager::setCoins(0);
  GameManager::SetAvailableUpgradeLevel("coin", 3, 5);
  GameManager::SetUpgradeLevel("coin", 3, 3, false);
  SaveCounter saves;
  // Level 5 is bought and 3 is fitted, so this moves the fitted level to 4 without coins and
  // without a save.
  EXPECT_TRUE(GameManager::UpgradeVehicle(coin, 3));
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("coin", 3), 4);
  EXPECT_EQ(GameManager::coins(), 0);
  EXPECT_EQ(saves.count(), 0);
  // The other upgrades of a new entry start at the base level.
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("coin", 0), 1);
  EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("coin", 0), 1);
}

// ---- rides ----

TEST_F(GameManagerTest, StartNewGameAndRide) {
  GameManager::SetUpgradeLevel("free", 2, 4, false);
  GameManager::SetCoinDoublerValidTimestamp(g_now + 30);
  games->active = games->authenticated = true;
  EXPECT_EQ(GameManager::StartNewGame(), "A");
  EXPECT_TRUE(GameManager::playing());
  EXPECT_EQ(GameManager::vehicle()->identifier, "free");
  EXPECT_EQ(GameManager::vehicleUpgradeLevels(), (std::array<int32_t, 4>{1, 1, 4, 1}));
  // Starting a game looks at the doubler's time itself: 30 seconds remain, and no announcement was
  // needed to turn doubling on.
  EXPECT_TRUE(GameManager::DoubleCoins());
  EXPECT_EQ(games->progress,
            (std::vector<std::pair<std::string, double>>{{"ach.free", 100.0}, {"ach.w1", 100.0}}));

  int coins = GameManager::coins();
  SaveCounter saves;
  Guid ride = *Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
  auto improvement = GameManager::SaveRide(ride, "finish", 40, Score(1, true, 120, 30), [] {
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{'G', 'H', 'O'});
  });
  EXPECT_EQ(improvement, Score::Improvement::Distance);
  // Doubling is on, yet exactly 40 coins are added: SaveRide books the number it is given.
  EXPECT_EQ(GameManager::coins(), coins + 40);
  EXPECT_EQ(GameManager::GetBestScore("A"), Score(1, true, 120, 30));
  EXPECT_EQ(GameManager::nextLevel()->identifier, "B");  // the level check ran
  EXPECT_EQ(GameManager::GetTotalDistance(), 120);
  EXPECT_EQ(saves.count(), 1);
  ASSERT_EQ(online->rides.size(), 1u);
  const RideUpload& up = online->rides[0].first;
  EXPECT_EQ(up.ride, ride);
  EXPECT_EQ(up.world, "w1");
  EXPECT_EQ(up.level, "A");
  EXPECT_EQ(up.vehicle, "free");
  EXPECT_EQ(up.upgradeLevels, (std::array<int32_t, 4>{1, 1, 4, 1}));
  EXPECT_EQ(up.reason, "finish");
  EXPECT_EQ(up.coins, 40);
  // The ghost data travels as a function that the service calls when it wants the bytes. Calling
  // it here yields the three bytes made above.
  EXPECT_EQ(online->rides[0].second()->size(), 3u);

  // No better than the best: the best and the next level stay; coins and distance still count.
  improvement = GameManager::SaveRide(ride, "crash", 5, Score(0.5f, false, 60, 10), {});
  EXPECT_EQ(improvement, Score::Improvement::None);
  EXPECT_EQ(GameManager::GetBestScore("A"), Score(1, true, 120, 30));
  EXPECT_EQ(GameManager::nextLevel()->identifier, "B");
  EXPECT_EQ(GameManager::coins(), coins + 45);
  // Distances add up over rides whether or not they improve the best: 120 and 60 make 180.
  EXPECT_EQ(GameManager::GetTotalDistance("free"), 180);
  EXPECT_EQ(saves.count(), 2);
}

// ---- games service at start ----

TEST_F(GameManagerTest, ReadyAfterTheFirstFrameWithoutGamesService) {
  GameServices::SetGamesService(nullptr);
  GameServices::SetDevice(nullptr);
  EXPECT_FALSE(GameManager::ready());
  Frames(1);
  EXPECT_TRUE(GameManager::ready());
}

TEST_F(GameManagerTest, SignInOfANewPlayerOnTheFirstFrame) {
  device->gamesService = true;
  EXPECT_TRUE(GameManager::newProfile());
  Frames(1);
  EXPECT_EQ(games->activations, 1);
  ASSERT_EQ(games->signInRequests, std::vector<bool>{false});  // a new player sees the sign-in
  EXPECT_FALSE(GameManager::ready());
  games->authenticated = true;
  // The service's answer is given by hand. The authenticated flag is set before it, so the manager
  // finds the player signed in while it handles the answer and can send the code on.
  games->pendingSignIn(true);
  EXPECT_TRUE(GameManager::ready());
  ASSERT_EQ(online->auths.size(), 1u);
  EXPECT_EQ(online->auths[0], (nlohmann::json{{"provider", "google"}, {"authCode", "code-1"}}));

  // Signed in already: a fresh code goes to the service; an empty one is dropped.
  GameManager::Authenticate(true);
  EXPECT_EQ(online->auths.size(), 2u);
  games->code.clear();
  // The code is empty this time, so the number of requests stays at 2.
  GameManager::Authenticate(true);
  EXPECT_EQ(online->auths.size(), 2u);
}

TEST_F(GameManagerTest, FailedSignInStillMakesReady) {
  device->gamesService = true;
  EXPECT_FALSE(GameManager::ready());
  // The sign-in is requested during this frame, so it has to run before there is a pending answer
  // to call.
  Frames(1);
  games->pendingSignIn(false);
  // A refused sign-in must not hold up the start: the manager becomes ready, and no code is sent
  // to the online service.
  EXPECT_TRUE(GameManager::ready());
  EXPECT_TRUE(online->auths.empty());
}

}  // namespace
}  // namespace cragway::test
