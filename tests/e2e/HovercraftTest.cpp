// The shipped hovercraft on ground and water: it hovers at its design
// height, rides over a pool, climbs, crashes on its roof, keeps its lamp lit
// until it shatters, and its ghost replays what it drove.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/VehicleDescriptor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/PhysicsMaterial2D.h"
#include "engine/render/ParticleSystem.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostVehicle.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/HeadlightsOnOff.h"
#include "vehicles/HovercraftScript.h"
#include "vehicles/Lights.h"
#include "world/TerrainScript.h"
#include "world/WaterScript.h"

namespace cragway::test {
namespace {

using namespace engine;

// Where the template's cushions come to rest above the ground: four
// cushions of lift 55 under a craft of 1.48 (chassis 1.0, driver 0.48)
// balance at 0.8 - (1.48 x 9.81 / (4 x 55))^(1/3) = 0.40 below the hull.
constexpr float kDesignHeight = 0.40f;
constexpr float kHeightTolerance = 0.04f;

float Flat(float) { return 0; }
float Slope(float x) { return x < 0 ? 0 : x * std::tan(10 * 3.14159265f / 180); }

class HovercraftTest : public WorldTest {
 protected:
  void Terrain(float (*height)(float), float from = -20, float to = 80) {
    GameObject* g = GameObject::Create("Terrain");
    auto* t = g->AddComponent<TerrainScript>();
    t->points.clear();
    for (float x = from; x <= to; x += 0.5f) t->points.push_back({x, height(x)});
    t->bounds = {from, -10, to - from, 10};
    t->material = std::make_shared<PhysicsMaterial2D>("Ground", 0.9f, 0);
  }
  HovercraftScript* Craft(Vec3 at, float rotation = 0) {
    const VehicleDescriptor* d = VehicleDescriptor::Find("hovercraft");
    EXPECT_NE(d, nullptr);
    GameObject* go = Instantiate(*d->vehicle.get(), at, Quat::Euler(0, 0, rotation));
    auto* craft = go->GetComponent<HovercraftScript>();
    craft->SetUpgradeLevels(1, 1, 1, 1);
    return craft;
  }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 60))); }
  static Vec2 Pos(HovercraftScript* c) { return c->vehicleRigidBody->position(); }
};

TEST_F(HovercraftTest, HoversAtRestAtItsDesignHeightOverFlatGround) {
  Terrain(Flat);
  HovercraftScript* craft = Craft({0, 1.2f, 0});
  ASSERT_EQ(craft->cushions.size(), 4u);
  Seconds(10);
  for (auto& c : craft->cushions) {
    EXPECT_NEAR(c->hitDistance, kDesignHeight, kHeightTolerance) << c->gameObject().name();
    EXPECT_FALSE(c->hitWater);
  }
  EXPECT_LT(craft->vehicleRigidBody->velocity().magnitude(), 0.05f);
  EXPECT_NEAR(craft->vehicleRigidBody->rotation(), 0, 2);
  EXPECT_FALSE(craft->driverDown);
  EXPECT_FLOAT_EQ(craft->remainingFuel, 1) << "parked: no fuel burnt";
  // Low over solid ground, the cushions blow dust.
  auto* dust = craft->cushions[0]->psDustParticles.get();
  ASSERT_NE(dust, nullptr);
  EXPECT_TRUE(dust->emissionEnabled);
  // Squashed: wide and flat.
  EXPECT_GT(craft->cushions[0]->transform().localScale().x, craft->cushions[0]->transform().localScale().y);
}

TEST_F(HovercraftTest, RidesOverWaterAndCrossesIt) {
  // Ground, a pool 20 wide sunk 2 below it, ground again.
  auto ground = [](float x) { return (x > 4 && x < 24) ? -3.0f : 0.0f; };
  GameObject* g = GameObject::Create("Terrain");
  auto* t = g->AddComponent<TerrainScript>();
  for (float x = -20; x <= 60; x += 0.25f) t->points.push_back({x, ground(x)});
  t->bounds = {-20, -10, 80, 10};
  GameObject* pool = GameObject::Create("Pool");
  pool->SetActive(false);
  pool->setLayer(4);
  auto* water = pool->AddComponent<WaterScript>();
  water->rect = {4, -3, 20, 3};  // surface level with the banks
  pool->SetActive(true);

  HovercraftScript* craft = Craft({14, 1.0f, 0});
  Seconds(10);
  for (auto& c : craft->cushions) {
    EXPECT_TRUE(c->hitWater) << c->gameObject().name();
    EXPECT_NEAR(c->hitDistance, kDesignHeight, kHeightTolerance) << c->gameObject().name();
  }
  EXPECT_FALSE(craft->cushions[0]->psDustParticles->emissionEnabled) << "no dust off water";
  EXPECT_LT(craft->vehicleRigidBody->velocity().magnitude(), 0.05f);

  // Under throttle it crosses the pool and reaches the far bank.
  craft->go = true;
  Seconds(6);
  EXPECT_GT(Pos(craft).x, 30);
  EXPECT_GT(Pos(craft).y, 0.2f);
  EXPECT_FALSE(craft->driverDown);
}

TEST_F(HovercraftTest, ClimbsATenDegreeSlopeUnderThrottle) {
  Terrain(Slope);
  HovercraftScript* craft = Craft({-4, 1.0f, 0});
  Seconds(1);
  craft->go = true;
  Seconds(8);
  EXPECT_GT(Pos(craft).x, 20) << "stuck on the slope";
  EXPECT_GT(Pos(craft).y, Slope(20));
  EXPECT_FALSE(craft->driverDown);
  EXPECT_LT(craft->remainingFuel, 1);
}

TEST_F(HovercraftTest, DroppedOnItsRoofItCrashesItsDriver) {
  Terrain(Flat);
  HovercraftScript* craft = Craft({0, 3.5f, 0}, 180);
  Seconds(2);
  EXPECT_TRUE(craft->driverDown);

  Runtime::Reset();
  Terrain(Flat);
  craft = Craft({0, 2.0f, 0});
  Seconds(2);
  EXPECT_FALSE(craft->driverDown) << "a drop on its cushions is no crash";
}

// Headlight zones never switch a hovercraft's lights, so its lamp burns from
// the start (a night level is drivable in it too) until it hits something.
TEST_F(HovercraftTest, ItsLampBurnsThroughADarkZoneUntilItShattersAgainstAWall) {
  Terrain(Flat);
  GameObject* z = GameObject::Create("LightsOff");
  z->transform().setPosition({8, 2, 0});
  auto* zoneBox = z->AddComponent<BoxCollider2D>();
  zoneBox->setSize({4, 6});
  zoneBox->setIsTrigger(true);
  z->AddComponent<HeadlightsOnOff>()->turnLightsOn = false;
  HovercraftScript* craft = Craft({0, 1.2f, 0});
  ASSERT_EQ(craft->vehicleLights.size(), 1u);
  Ref<GameObject> glow(craft->vehicleLights[0].get());
  ASSERT_TRUE(glow);
  Ref<Lights> lamp(glow->transform().parent()->gameObject().GetComponent<Lights>());
  ASSERT_TRUE(lamp);
  Seconds(1);
  EXPECT_TRUE(glow->activeSelf());

  craft->go = true;
  for (int i = 0; i < 900 && Pos(craft).x < 12; ++i) Frames(1);
  ASSERT_GE(Pos(craft).x, 12);
  EXPECT_TRUE(glow && glow->activeSelf()) << "the zone leaves a hovercraft's lights alone";

  const Vec3 at = lamp->transform().position();
  GameObject* wall = GameObject::Create("wall");
  wall->setLayer(10);
  wall->transform().setPosition({at.x + 6, at.y - 0.03f + 2, 0});
  wall->AddComponent<BoxCollider2D>()->setSize({1, 4});
  for (int i = 0; i < 900 && lamp; ++i) Frames(1);
  EXPECT_FALSE(lamp) << "the lamp met the wall";
  EXPECT_FALSE(glow);
}

TEST_F(HovercraftTest, ItsGhostReplaysTheRideWithinTheGrid) {
  Terrain(Flat, -20, 200);
  HovercraftScript* craft = Craft({0, 1.0f, 0});
  Seconds(2);
  auto* rec = craft->gameObject().AddComponent<GhostVehicleRecorder>();
  EXPECT_EQ(rec->file.Vehicle, "hovercraft");
  rec->setEnabled(true);
  craft->go = true;
  std::vector<Vec2> truth{Pos(craft)};
  for (int k = 1; k <= 300; ++k) {
    if (k == 200) craft->go = false;
    Frames(1, 0.02);
    truth.push_back(Pos(craft));
  }
  GhostFile stored;
  stored.ReadBytes(rec->file.bytes());
  ASSERT_TRUE(stored.Valid());

  Runtime::Reset();
  Terrain(Flat, -20, 200);
  GameObject* ghost = Instantiate(*VehicleDescriptor::Find(*stored.Vehicle)->vehicle.get(), Vec3{0, 1.0f, 0}, Quat::Identity());
  auto* player = ghost->AddComponent<GhostVehiclePlayer>();
  player->file = stored;
  player->Init();
  player->setEnabled(true);
  float worst = 0;
  int compared = 0;
  for (int k = 1; k <= 290; ++k) {
    Frames(1, 0.02);
    if (player->frame == player->track.savedFrame) {
      Vec3 g = player->track.savedPosition.position();
      // A sample of step F holds the pose the step started from, the pose after step F - 1.
      Vec2 t = truth[static_cast<size_t>(player->track.savedFrame - 1)];
      worst = std::max(worst, std::max(std::fabs(g.x - t.x), std::fabs(g.y - t.y)));
      ++compared;
    }
  }
  EXPECT_GT(compared, 50);
  EXPECT_GT(truth.back().x, 10) << "the ride went somewhere";
  EXPECT_LE(worst, 0.0101f) << "within the grid's hundredth of a unit";
  EXPECT_NEAR(player->chassisBody->position().x, player->track.restoredPosition.x, 0.05f);
}

}  // namespace
}  // namespace cragway::test
