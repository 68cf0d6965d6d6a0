// The night level ridden by the built-in driver: the headlight zone lights
// the vehicle's lamp as the ride sets off, and nothing on the way (bridges,
// platforms, ice) shatters it before the finish: the whole level is ridden
// with light, in the vehicle it is meant for and in the free one.

#include <gtest/gtest.h>

#include <string>

#include "level/Autopilot.h"
#include "tests/level/RideFixture.h"
#include "vehicles/CarScript.h"

namespace cragway::test {
namespace {

using namespace engine;

class NightRide : public RideTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NightRide, TheLampBurnsFromTheStartToTheFinish) {
  GameManager::SelectVehicle(PrefabRef{std::string("Vehicles/") + GetParam()});
  for (const Level& l : GameManager::settings().levels)
    if (l.identifier == "glacier06") GameManager::SelectLevel(l);
  GameManager::StartGame();
  SceneManager::LoadSceneNow("glacier06");
  level = GameObject::FindObjectOfType<LevelManager>();
  ASSERT_NE(level, nullptr);
  GameObject::Create("Driver")->AddComponent<Autopilot>();
  WaitForInterface();
  ASSERT_TRUE(level->carScript);
  ASSERT_EQ(level->carScript->vehicleLights.size(), 1u);
  Ref<GameObject> glow(level->carScript->vehicleLights[0].get());
  ASSERT_TRUE(glow);

  // Lit from shortly after the start until shortly before the finish (the
  // zone that switches the lights off again lies at the finish line).
  const float from = 15, to = static_cast<float>(level->length) - 10;
  float darkAt = -1;  // metres where the lamp was first found dark, if it was
  for (int i = 0; i < 60 * 120 && level->playing() && !level->finished; ++i) {
    Frames(1);
    const bool lit = glow && glow->activeInHierarchy();
    if (level->meters > from && level->meters < to && !lit && darkAt < 0) darkAt = level->meters;
  }
  EXPECT_TRUE(level->finished) << GetParam() << " stopped at " << level->meters << " m";
  EXPECT_GT(level->meters, to);
  EXPECT_LT(darkAt, 0) << "dark at " << darkAt << " m" << (glow ? "" : ": the lamp shattered");
}

INSTANTIATE_TEST_SUITE_P(Glacier06, NightRide, ::testing::Values("dirtbike", "rover"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace cragway::test
