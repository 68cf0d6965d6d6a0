// The free vehicle meets the glacier's obstacles under real physics: the
// rope bridge sags under it as it crosses and settles back once it has
// passed, and on ice the same throttle spins its wheels far more than on
// the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/VehicleDescriptor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/PhysicsMaterial2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/RustyScript.h"
#include "world/BridgeScript.h"
#include "world/IceScript.h"
#include "world/TerrainScript.h"

namespace cragway::test {
namespace {

using namespace engine;

class ObstacleRideTest : public WorldTest {
 protected:
  // Flat ground at height 0 from `from` to `to`.
  static void Ground(float from, float to) {
    GameObject* g = GameObject::Create("Ground");
    auto* t = g->AddComponent<TerrainScript>();
    t->points.clear();
    for (float x = from; x <= to + 1e-3f; x += 0.5f) t->points.push_back({x, 0});
    t->bounds = {from, -8, to - from, 8};
    t->material = std::make_shared<PhysicsMaterial2D>("Ground", 0.9f, 0);
  }
  static RustyScript* Rover(Vec3 at) {
    GameObject* go = Instantiate(*VehicleDescriptor::Find("rover")->vehicle.get(), at, Quat::Euler(0, 0, 0));
    auto* car = go->GetComponent<RustyScript>();
    car->SetUpgradeLevels(1, 1, 1, 1);
    return car;
  }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 60))); }
};

TEST_F(ObstacleRideTest, BridgeSagsUnderTheCrossingVehicleAndSettlesBackAfterIt) {
  // A gap of 7.9 between two cliffs, spanned as the glacier levels span it.
  Ground(-20, 0);
  Ground(7.9f, 40);
  GameObject* g = GameObject::Create("Bridge");
  g->SetActive(false);
  g->setLayer(10);
  g->transform().setPosition({0, 0, 0.3f});
  auto* bridge = g->AddComponent<BridgeScript>();
  bridge->end = {7.9f, 0, 0};
  bridge->segmentPrefab.name = "Obstacles/BridgePlank";
  bridge->segmentMaterial = std::make_shared<PhysicsMaterial2D>("Plank", 0.9f, 0);
  bridge->segmentMass = 1.0f;  // as the level tool hangs them
  g->SetActive(true);
  ASSERT_EQ(bridge->segments().size(), 10u);

  Seconds(3);
  std::vector<float> rest;
  for (auto& s : bridge->segments()) rest.push_back(s->position().y);
  // Nearly taut: the middle hangs a little below the ends.
  EXPECT_LT(rest[4], rest[0]);
  EXPECT_GT(rest[4], -0.8f);

  RustyScript* car = Rover({-8, 1.2f, 0});
  Seconds(1);
  car->go = true;
  float deepest = 0;  // the middle planks' largest drop below rest while the car is over them
  for (int f = 0; f < 60 * 8 && car->vehicleRigidBody->position().x < 16; ++f) {
    Frames(1);
    const float x = car->vehicleRigidBody->position().x;
    if (x > 1 && x < 7)
      for (size_t i = 3; i < 7; ++i) deepest = std::max(deepest, rest[i] - bridge->segments()[i]->position().y);
  }
  EXPECT_GT(car->vehicleRigidBody->position().x, 16) << "stuck on the bridge";
  EXPECT_FALSE(car->driverDown);
  EXPECT_GT(deepest, 0.15f) << "the planks give under the vehicle";
  EXPECT_LT(deepest, 1.5f) << "and hold it";

  // Parked far beyond, the bridge comes to rest where it hung before.
  car->go = false;
  Seconds(5);
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_NEAR(bridge->segments()[i]->position().y, rest[i], 0.05f) << "plank " << i + 1;
    EXPECT_LT(bridge->segments()[i]->velocity().magnitude(), 0.05f);
  }
}

struct SurfaceCase {
  const char* name;
  bool ice;
};

TEST_F(ObstacleRideTest, OnIceTheSameThrottleSpinsTheWheelsMoreAndMovesTheVehicleLess) {
  const SurfaceCase cases[] = {{"ground", false}, {"ice", true}};
  float slip[2] = {}, distance[2] = {};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(cases[k].name);
    Runtime::Reset();
    Ground(-20, 80);
    if (cases[k].ice) {
      // As the level tool lays a slab over flat ground.
      GameObject* g = GameObject::Create("Ice");
      g->SetActive(false);
      g->setLayer(10);
      auto* ice = g->AddComponent<IceScript>();
      ice->rect = {-10, -0.6f, 80, 0.64f};
      ice->width = 2.3f;
      ice->physicsMaterial = std::make_shared<PhysicsMaterial2D>("Ice", 0.03f, 0);
      g->SetActive(true);
    }
    RustyScript* car = Rover({0, 1.25f, 0});
    Seconds(1.5f);
    const float startX = car->vehicleRigidBody->position().x;
    Rigidbody2D* wheel = car->rearWheelCollider->attachedRigidbody();
    const float radius = car->rearWheelCollider->radius() * std::fabs(wheel->transform().lossyScale().x);
    car->go = true;
    float sum = 0;
    int n = 0;
    for (int f = 0; f < 90; ++f) {
      Frames(1);
      // Rim speed against the ground speed (the wheel turns clockwise driving right).
      const float rim = -wheel->angularVelocity() * 3.14159265f / 180 * radius;
      const float ground = car->vehicleRigidBody->velocity().x;
      if (rim > 0.5f) sum += (rim - ground) / rim, ++n;
    }
    ASSERT_GT(n, 30) << "the wheel turns";
    slip[k] = sum / static_cast<float>(n);
    distance[k] = car->vehicleRigidBody->position().x - startX;
  }
  EXPECT_LT(slip[0], 0.5f) << "on the ground the tyres mostly grip";
  EXPECT_GT(slip[1], slip[0] + 0.25f) << "ground " << slip[0] << ", ice " << slip[1];
  EXPECT_LT(distance[1], distance[0] * 0.8f) << "ground " << distance[0] << ", ice " << distance[1];
}

}  // namespace
}  // namespace cragway::test
