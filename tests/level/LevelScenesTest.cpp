// The first world's level scenes as authored content: each loads cleanly,
// its finish is the level manager's first child, the ground runs under the
// whole ride, its placeholders hold the level's whole coin value, a
// checkpoint is placed, and no stretch between
// refuelling points is longer than a full tank carries the free vehicle.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/physics2d/Physics2D.h"
#include "level/Checkpoint.h"
#include "level/CoinGroup.h"
#include "level/CoinScript.h"
#include "level/CoinSpawner.h"
#include "level/FuelCanScript.h"
#include "tests/level/RideFixture.h"
#include "world/TerrainScript.h"

namespace cragway::test {
namespace {

// A full tank at full throttle lasts 1 / 0.035 s (the free vehicle); on
// these hills it covers about 7 units a second, some 200 units. Cans must
// come sooner, with a margin.
constexpr float kTankReach = 180;

class LevelScenes : public RideTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LevelScenes, AreCompleteAndRideable) {
  const std::string name = GetParam();
  engine::LogCapture log;
  for (const Level& l : GameManager::settings().levels)
    if (l.identifier == name) GameManager::SelectLevel(l);
  engine::SceneManager::LoadSceneNow(name);
  EXPECT_EQ(log.count(engine::LogLevel::Error), 0u);

  auto* lm = engine::GameObject::FindObjectOfType<LevelManager>();
  ASSERT_NE(lm, nullptr);
  ASSERT_GT(lm->gameObject().childCount(), 0u);
  EXPECT_EQ(lm->gameObject().child(0).name(), "Finish");
  EXPECT_GT(lm->length, 200);
  EXPECT_TRUE(lm->car);
  EXPECT_TRUE(lm->coinSpawner);
  EXPECT_TRUE(lm->sfxAudioSource && lm->engineAudioSource && lm->engineHighAudioSource);
  EXPECT_TRUE(lm->coinAudioClip && lm->fuelCanAudioClip && lm->fuelWarningClip);

  // The ground lies under the start, the finish and a margin beyond.
  const float startX = lm->startPosition.x, endX = lm->EndPosition().x;
  auto terrain = engine::GameObject::FindObjectsOfType<TerrainScript>();
  ASSERT_FALSE(terrain.empty());
  Frames(60);  // the pieces build their colliders when they start, and bridges settle on their hinges
  // Off the surface points' x, where a ray could slip between two segments.
  for (float x = startX + 0.37f; x <= endX + 10; x += 1) {
    auto hit = engine::Physics2D::Raycast({x, 80}, {0, -1}, 200, 1u << 10);
    ASSERT_TRUE(hit) << "no ground at x = " << x;
  }

  EXPECT_GE(lm->coinSpawner->groups().size(), 5u);
  // Every coin of the level's value is out on the track.
  EXPECT_FALSE(log.contains(engine::LogLevel::Warning, "Unable to spawn")) << "placeholders too few for the coins";
  int32_t placed = 0;
  for (CoinScript* coin : engine::GameObject::FindObjectsOfType<CoinScript>(true)) placed += coin->value;
  EXPECT_EQ(placed, lm->targetCoinValue);
  EXPECT_GE(engine::GameObject::FindObjectsOfType<Checkpoint>().size(), 1u);

  std::vector<float> refuels = {startX};
  for (FuelCanScript* can : engine::GameObject::FindObjectsOfType<FuelCanScript>()) {
    EXPECT_EQ(can->levelManager.get(), lm);
    refuels.push_back(can->transform().position().x);
  }
  refuels.push_back(endX);
  std::sort(refuels.begin(), refuels.end());
  for (size_t i = 1; i < refuels.size(); ++i)
    EXPECT_LE(refuels[i] - refuels[i - 1], kTankReach) << "from x = " << refuels[i - 1];
}

INSTANTIATE_TEST_SUITE_P(FirstWorld, LevelScenes,
                         ::testing::Values("forest01", "forest02", "forest03", "forest04", "forest05", "forest06",
                                           "forest07", "forest08"));
INSTANTIATE_TEST_SUITE_P(ThirdWorld, LevelScenes,
                         ::testing::Values("glacier01", "glacier02", "glacier03", "glacier04", "glacier05", "glacier06",
                                           "glacier07", "glacier08"));

}  // namespace
}  // namespace cragway::test
