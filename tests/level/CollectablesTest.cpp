// Pickups and the coin distribution: filling a group, the shares along the
// level, the carry between groups with its warning, and what may take a pickup.

#include <optional>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "level/CoinGroup.h"
#include "level/CoinPlaceholder.h"
#include "level/CoinScript.h"
#include "level/CoinSpawner.h"
#include "level/FuelCanScript.h"
#include "tests/level/RideFixture.h"

namespace cragway::test {
namespace {

using engine::GameObject;
using engine::Prefab;

// A group with `count` placeholders one unit apart from x, under `parent`.
CoinGroup* MakeGroup(GameObject& parent, float x, int count) {
  GameObject* g = GameObject::CreateChild(parent, "Group");
  auto* group = g->AddComponent<CoinGroup>();
  for (int k = 0; k < count; ++k) {
    GameObject* p = GameObject::CreateChild(*g, "Place" + std::to_string(k));
    p->transform().setPosition({x + static_cast<float>(k), 2, 0});
    p->AddComponent<CoinPlaceholder>();
  }
  return group;
}

// The coin values of a group's placeholders, first to last (0: empty).
std::vector<int32_t> CoinsOf(CoinGroup& group) {
  std::vector<int32_t> out;
  for (CoinPlaceholder* p : group.placeholders()) {
    auto* coin = p->GetComponentInChildren<CoinScript>();
    out.push_back(coin ? coin->value : 0);
  }
  return out;
}

class CollectablesTest : public RideTest {
 protected:
  const Prefab& Coin(const char* name) { return Prefab::Require(name); }
};

TEST_F(CollectablesTest, GroupFillsFromTheLastPlaceholderKeepingABronzeForEachOther) {
  struct Case {
    int places;
    int32_t value;
    std::vector<int32_t> coins;  // first to last placeholder
    int32_t left;
  };
  const Case cases[] = {
      {3, 700, {100, 100, 500}, 0},  // gold (700 - 100), silver (200 - 50), silver (100)
      {3, 120, {0, 50, 50}, 20},     // bronze, bronze, then below 50
      {1, 1200, {500}, 700},         // one place takes one coin
      {3, 49, {0, 0, 0}, 49},        // less than a bronze coin
      {0, 700, {}, 700},             // no placeholders
  };
  Load();
  GameObject* root = GameObject::Create("Groups");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.places << " places, value " << c.value);
    CoinGroup* group = MakeGroup(*root, 10, c.places);
    int32_t left = group->Spawn(*level, Coin("CoinGold"), Coin("CoinSilver"), Coin("CoinBronze"), c.value);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(CoinsOf(*group), c.coins);
  }
}

TEST_F(CollectablesTest, PlaceholderNamesTheCoinAndWiresItToTheLevel) {
  Load();
  GameObject* root = GameObject::Create("Groups");
  CoinGroup* group = MakeGroup(*root, 10, 1);
  CoinScript* coin = group->placeholders()[0]->Spawn(*level, Coin("CoinSilver"), 100);
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->gameObject().name(), "CoinSilver 100");
  EXPECT_EQ(coin->levelManager.get(), level);
  EXPECT_FLOAT_EQ(coin->transform().localPosition().x, 0);
}

TEST_F(CollectablesTest, SharesFollowTheDensityLine) {
  CoinSpawner& spawner = *GameObject::Create("Coins")->AddComponent<CoinSpawner>();
  EXPECT_EQ(spawner.Shares({0.3f}, 1234), std::vector<int32_t>{1234});
  // Groups at 0.5 and 0.9: the first owns the area from 0 to 0.9 (0.63 of
  // 0.75), the second the one from 0.9 to 1 (0.12); they add up to the value.
  std::vector<int32_t> two = spawner.Shares({0.5f, 0.9f}, 7500);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(two[0], 0.63 / 0.75 * 7500, 1);
  EXPECT_NEAR(two[1], 0.12 / 0.75 * 7500, 1);
  EXPECT_EQ(two[0] + two[1], 7500);
  // The running total is truncated, not each share: 0..0.5 (0.25 of 0.75,
  // 2500), up to 0.875 (0.6015625, 6015.625 -> 6015), then the rest; cut one
  // by one the pieces would lose a coin (2500, 3515, 1484).
  EXPECT_EQ(spawner.Shares({0.25f, 0.5f, 0.875f}, 7500), (std::vector<int32_t>{2500, 3515, 1485}));
  // Groups out of order get nothing rather than a negative share.
  EXPECT_EQ(spawner.Shares({0.125f, 0.875f, 0.5f}, 1000), (std::vector<int32_t>{802, 0, 198}));
  EXPECT_TRUE(spawner.Shares({}, 100).empty());
}

TEST_F(CollectablesTest, SpawnerCarriesWhatAGroupCannotPlaceAndWarnsAboutTheRest) {
  Load();
  GameObject* holder = GameObject::Create("Coins");
  auto* spawner = holder->AddComponent<CoinSpawner>();
  spawner->goldCoinPrefab.name = "CoinGold";
  spawner->silverCoinPrefab.name = "CoinSilver";
  spawner->bronzeCoinPrefab.name = "CoinBronze";
  // One place each, at 0.5 and 0.875 of the 200-unit level.
  CoinGroup* first = MakeGroup(*holder, 100, 1);
  CoinGroup* second = MakeGroup(*holder, 175, 1);
  engine::LogCapture log;
  // Shares 561 and 139: gold in the first (61 carried), silver in the
  // second (of 200), 100 left over.
  EXPECT_EQ(spawner->Spawn(*level, 700), 100);
  EXPECT_EQ(CoinsOf(*first), std::vector<int32_t>{500});
  EXPECT_EQ(CoinsOf(*second), std::vector<int32_t>{100});
  EXPECT_TRUE(log.contains(engine::LogLevel::Warning, "Unable to spawn 100 coins!"));
}

TEST_F(CollectablesTest, LevelWhoseDensityLineHasNoAreaPlacesNoCoinsAndWarns) {
  // slope -2, intercept 1: the line falls from 1 to -1, its area is 0;
  // slope -4, intercept 1: from 1 to -3, the area is below 0.
  for (float slope : {-2.0f, -4.0f}) {
    SCOPED_TRACE(testing::Message() << "slope " << slope);
    config->values.levelCoins = {{GameManager::settings().levels.front().identifier, 700}};
    nlohmann::json objects = {
        {{"name", "Coins"},
         {"components", {{{"type", "CoinSpawner"}, {"goldCoinPrefab", "CoinGold"}, {"silverCoinPrefab", "CoinSilver"},
                          {"bronzeCoinPrefab", "CoinBronze"}, {"slope", slope}, {"intercept", 1}}}},
         {"children", {{{"name", "G1"}, {"components", {{{"type", "CoinGroup"}}}},
                        {"children", {{{"name", "A"}, {"position", {50, 2, 0}}, {"components", {{{"type", "CoinPlaceholder"}}}}}}}},
                       {{"name", "G2"}, {"components", {{{"type", "CoinGroup"}}}},
                        {"children", {{{"name", "B"}, {"position", {150, 2, 0}}, {"components", {{{"type", "CoinPlaceholder"}}}}}}}}}}},
        {{"name", "LevelManager"},
         {"components", {{{"type", "LevelManager"}, {"coinSpawner", "Coins:CoinSpawner"}}}},
         {"children", {{{"name", "Finish"}, {"position", {200, 0, 0}}}}}}};
    engine::SceneManager::RegisterScene("FlatCoinLevel", {{"objects", objects}});
    GameManager::SelectVehicle(engine::PrefabRef{"Vehicles/testcar"});
    GameManager::SelectLevel(GameManager::settings().levels.front());
    engine::LogCapture log;
    engine::SceneManager::LoadSceneNow("FlatCoinLevel");
    EXPECT_TRUE(GameObject::FindObjectsOfType<CoinScript>(true).empty());
    EXPECT_TRUE(log.contains(engine::LogLevel::Warning, "Unable to spawn 700 coins!"));
    Restart();
  }
}

TEST_F(CollectablesTest, LevelSpawnsTheConfiguredValueOrItsOwn) {
  struct Case {
    std::optional<int32_t> configured;  // none: no configuration service at all
    int32_t authored, expected;
  };
  for (Case c : {Case{700, 50, 700}, Case{0, 200, 200}, Case{std::nullopt, 300, 300}}) {
    SCOPED_TRACE(testing::Message() << "configured " << c.configured.value_or(-1));
    if (c.configured) config->values.levelCoins = {{GameManager::settings().levels.front().identifier, *c.configured}};
    else GameServices::SetRemoteConfiguration(nullptr);
    nlohmann::json objects = {
        {{"name", "Coins"},
         {"components", {{{"type", "CoinSpawner"}, {"goldCoinPrefab", "CoinGold"}, {"silverCoinPrefab", "CoinSilver"},
                          {"bronzeCoinPrefab", "CoinBronze"}}}},
         {"children", {{{"name", "G"}, {"components", {{{"type", "CoinGroup"}}}},
                        {"children", {{{"name", "A"}, {"position", {50, 2, 0}}, {"components", {{{"type", "CoinPlaceholder"}}}}},
                                      {{"name", "B"}, {"position", {51, 2, 0}}, {"components", {{{"type", "CoinPlaceholder"}}}}},
                                      {{"name", "C"}, {"position", {52, 2, 0}}, {"components", {{{"type", "CoinPlaceholder"}}}}}}}}}}},
        {{"name", "LevelManager"},
         {"components", {{{"type", "LevelManager"}, {"coinSpawner", "Coins:CoinSpawner"}, {"targetCoinValue", c.authored}}}},
         {"children", {{{"name", "Finish"}, {"position", {200, 0, 0}}}}}}};
    engine::SceneManager::RegisterScene("CoinLevel", {{"objects", objects}});
    GameManager::SelectVehicle(engine::PrefabRef{"Vehicles/testcar"});
    GameManager::SelectLevel(GameManager::settings().levels.front());
    engine::SceneManager::LoadSceneNow("CoinLevel");
    int32_t total = 0;
    for (CoinScript* coin : GameObject::FindObjectsOfType<CoinScript>(true)) total += coin->value;
    EXPECT_EQ(total, c.expected);
    Restart();
  }
}

// A small ball dropped onto a pickup at the origin; `vehicle` hangs it
// under the level's vehicle (tagged "Player").
GameObject* DropBall(GameObject* vehicle) {
  GameObject* ball = vehicle ? GameObject::CreateChild(*vehicle, "ball") : GameObject::Create("ball");
  ball->transform().setPosition({0, 1.5f, 0});
  ball->AddComponent<engine::Rigidbody2D>();
  ball->AddComponent<engine::CircleCollider2D>()->setRadius(0.2f);
  return ball;
}

TEST_F(CollectablesTest, PickupTouchedByAnythingButTheVehicleStays) {
  Load();
  GameObject* coin = engine::Instantiate(Coin("CoinGold"), engine::Vec3{0, 0, 0}, engine::Quat::Identity());
  auto* script = coin->GetComponent<CoinScript>();
  script->levelManager.reset(level);
  DropBall(nullptr);
  Frames(60);
  EXPECT_FALSE(script->taken());
  EXPECT_TRUE(script->collider->enabled());
  EXPECT_EQ(level->coins, 0);

  DropBall(level->car.get());
  Frames(60);
  EXPECT_TRUE(script->taken());
  EXPECT_FALSE(script->collider->enabled());
  EXPECT_EQ(level->coins, 500);
  // The collected clip hides the coin when it ends.
  EXPECT_FALSE(coin->activeSelf());
}

TEST_F(CollectablesTest, FuelCanIsAFreeRefuel) {
  Load();
  StartRide();
  const float time = level->racingTime;
  GameObject* can = engine::Instantiate(Prefab::Require("FuelCan"), engine::Vec3{0, 0, 0}, engine::Quat::Identity());
  can->GetComponent<FuelCanScript>()->levelManager.reset(level);
  car().remainingFuel = 0.2f;
  DropBall(level->car.get());
  Frames(40);
  EXPECT_GT(car().remainingFuel, 0.95f);
  // Unpaid: no time added beyond the frames themselves.
  EXPECT_NEAR(level->racingTime, time + 40 / 60.0f, 0.05f);
}

}  // namespace
}  // namespace cragway::test
