// The hovercraft's drive model with the component's own tuning: upgrade
// values, the ground factor of the throttle, the cushions' lift over solid
// ground and over a liquid, and the propeller.

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "tests/vehicles/VehicleFixture.h"
#include "vehicles/HovercraftScript.h"

namespace cragway::test {
namespace {

using namespace engine;
using nlohmann::json;

// A one-body hovercraft with two cushions (component tuning, lift 10).
json FixtureHovercraft() {
  // Builds one cushion at the given x with a dust child whose emission starts switched off.
  auto cushion = [](const char* name, float x) {
    return json{{"name", name},
                {"layer", HovercraftScript::kCushionLayer},
                {"position", {x, -0.3, 0}},
                {"components", {{{"type", "HovercraftCushion"}, {"liftForce", 10}}}},
                {"children", {{{"name", "dust"}, {"components", {{{"type", "ParticleSystem"}, {"emissionEnabled", false}}}}}}}};
  };
  // The script finds its parts by path from the root, with the component type after a colon.
  // Renaming a child below therefore means changing the matching path as well.
  return json{{"name", "hover"},
              {"tag", "Player"},
              {"layer", 8},
              {"components",
               {{{"type", "HovercraftScript"},
                 {"identifier", "fixture"},
                 {"chassis", "hover/chassis"},
                 {"propeller", "hover/chassis/propeller"},
                 {"cushions", {"hover/chassis/rear:HovercraftCushion", "hover/chassis/front:HovercraftCushion"}}}}},
              {"children",
               {{{"name", "chassis"},
                 {"layer", 8},
                 {"components",
                  {{{"type", "Rigidbody2D"}, {"mass", 0.2}},
                   {{"type", "PolygonCollider2D"}, {"points", {{-1, -0.3}, {1, -0.3}, {1, 0.3}, {-1, 0.3}}}}}},
                 {"children", {cushion("rear", -0.8f), cushion("front", 0.8f), {{"name", "propeller"}}}}}}}};
}

class HovercraftModel : public VehicleTest {
 protected:
  // Registers the prefab on every call, so it also works right after a Runtime::Reset. The script
  // sits on the root object, while the rigid body is on the chassis below it.
  HovercraftScript* Craft(Vec3 at = {0, 0, 0}) {
    Prefab::Register("Fixture/Hover", FixtureHovercraft());
    GameObject* go = Instantiate(Prefab::Require("Fixture/Hover"), at, Quat::Identity());
    return go->GetComponent<HovercraftScript>();
  }
};

// Level 1 must give the lower end of each range and the maximum level the upper end.
TEST_F(HovercraftModel, UpgradesSetTheTuningBetweenItsEnds) {
  HovercraftScript* h = Craft();
  EXPECT_TRUE(h->park);
  h->SetUpgradeLevels(1, 1, 1, 1);
  EXPECT_FLOAT_EQ(h->acceleration, 50);
  EXPECT_FLOAT_EQ(h->tiltForce, 0.25f);
  EXPECT_FLOAT_EQ(h->groundDistance, 2);
  EXPECT_FLOAT_EQ(h->speedLimit, -1500);
  EXPECT_FLOAT_EQ(h->cushions[0]->autoAdjustInAir, 0);
  // Slots are engine, suspension, tires, front drive; max level 11.
  h->ApplyMaxUpgradeLevels();
  EXPECT_FLOAT_EQ(h->acceleration, 100);
  EXPECT_FLOAT_EQ(h->tiltForce, 1);
  EXPECT_FLOAT_EQ(h->groundDistance, 5);
  EXPECT_FLOAT_EQ(h->cushions[1]->autoAdjustInAir, 0.002f);
  EXPECT_FLOAT_EQ(h->vehicleRigidBody->angularDrag(), 1);
  h->invertedTilt = true;
  // The sign of the tilt is worked out when the upgrades are applied, so changing invertedTilt
  // needs this call to take effect.
  h->ApplyUpgrades();
  EXPECT_FLOAT_EQ(h->tiltForce, -1);
}

TEST_F(HovercraftModel, GroundFactorAndLiftFollowTheirCubes) {
  // The factor is the cube of distance over range, here (1 / 2)^3, and is held at 1 beyond the
  // range, as for 7 over 2.
  EXPECT_FLOAT_EQ(HovercraftScript::GroundFactor(1, 2), 0.125f);  // throttle 50 x (1 - 0.7 x 0.125) = 45.625
  EXPECT_FLOAT_EQ(HovercraftScript::GroundFactor(0, 2), 0);
  EXPECT_FLOAT_EQ(HovercraftScript::GroundFactor(7, 2), 1);
  const Vec2 down{0, -1};
  // The lift is the force times the cube of the range left below the probe: 10 x (0.8 - 0.3)^3 =
  // 1.25.
  EXPECT_NEAR(HovercraftCushion::Lift(10, 0.3f, 0.8f, down, 2.5f).y, 1.25f, 1e-5f);
  // 100 x 0.125 would be 12.5, so the limit of 2.5 applies.
  EXPECT_NEAR(HovercraftCushion::Lift(100, 0.3f, 0.8f, down, 2.5f).y, 2.5f, 1e-5f) << "capped";
  // Along the chassis' up direction when it leans.
  const Vec2 leaning{std::sin(0.3f), -std::cos(0.3f)};
  // Leaning turns the lift without changing its size. Down now points to the right, so the
  // opposite push has a negative x.
  const Vec2 l = HovercraftCushion::Lift(10, 0.3f, 0.8f, leaning, 2.5f);
  EXPECT_NEAR(l.magnitude(), 1.25f, 1e-5f);
  EXPECT_LT(l.x, 0);
}

// The cushion's probe must tell three surfaces apart: solid ground is pushed off along the
// chassis, a liquid straight up, and other triggers not at all.
TEST_F(HovercraftModel, CushionsPushAlongTheChassisOverGroundAndOnlyUpOverLiquid) {
  struct Case {
    const char* name;
    int layer;
    bool trigger;
  };
  // A pickup (a trigger on the default layer, as coins, fuel cans and
  // checkpoints are) is not a liquid: the cushions do not ride on it.
  for (Case c : {Case{"ground", 10, false}, Case{"liquid", 4, true}, Case{"pickup", 0, true}}) {
    SCOPED_TRACE(c.name);
    const bool liquid = c.layer == 4;
    Runtime::Reset();
    UseCatalog(11);
    GameObject* floor = GameObject::Create("floor");
    floor->setLayer(c.layer);
    auto* box = floor->AddComponent<BoxCollider2D>();
    box->setSize({40, 2});
    box->setIsTrigger(c.trigger);
    floor->transform().setPosition({0, -1, 0});  // top at 0
    // 0.6 above the floor; the probes are made as it starts, then it leans 10 degrees.
    HovercraftScript* h = Craft({0, 0.9f, 0});
    Frames(1, 0.02);
    // Ten degrees counterclockwise turns the chassis' up direction to about (-0.17, 0.98), which
    // gives the sideways part that separates ground from liquid below.
    h->chassis->transform().setEulerAngles({0, 0, 10});
    Frames(1, 0.02);
    HovercraftCushion* rear = h->cushions[0].get();
    // A distance of 0 stands for nothing found, and then no lift may remain.
    if (c.layer == 0) {
      EXPECT_EQ(rear->hitDistance, 0);
      EXPECT_FLOAT_EQ(rear->forceVector.y, 0);
      continue;
    }
    ASSERT_GT(rear->hitDistance, 0);
    EXPECT_EQ(rear->hitWater, liquid);
    if (liquid) EXPECT_FLOAT_EQ(rear->forceVector.x, 0);
    else EXPECT_LT(rear->forceVector.x, -0.01f) << "along the chassis' up, which leans left";
    EXPECT_GT(rear->forceVector.y, 0);
  }
}

// Here parking freezes the body's x position instead of holding wheels. Either pedal lifts the
// freeze.
TEST_F(HovercraftModel, ParkedUntilAPedalThenFreeAndThePropellerFollowsThePedals) {
  Ground(-1);
  HovercraftScript* h = Craft({0, 0, 0});
  h->SetUpgradeLevels(1, 1, 1, 1);
  Frames(30);
  EXPECT_TRUE(h->park);
  EXPECT_NE(h->vehicleRigidBody->constraints() & FreezePositionX, 0u);
  // With no pedal down the propeller idles at 600.
  EXPECT_FLOAT_EQ(h->propellerSpeed, 600);
  // With both pedals down the propeller and the drive follow different rules: the propeller obeys
  // stop, while the two thrusts add up to nothing.
  h->go = h->stop = true;
  Frames(2);
  EXPECT_FALSE(h->park);
  EXPECT_EQ(h->vehicleRigidBody->constraints() & FreezePositionX, 0u);
  EXPECT_FLOAT_EQ(h->propellerSpeed, -2000) << "stop wins";
  EXPECT_NEAR(h->vehicleRigidBody->velocity().x, 0, 0.05f) << "both pedals cancel";
  // With stop released and go still held, the propeller turns to its forward speed and the craft
  // gathers way.
  h->stop = false;
  Frames(30);
  EXPECT_FLOAT_EQ(h->propellerSpeed, 2000);
  EXPECT_GT(h->vehicleRigidBody->velocity().x, 1);
  EXPECT_LT(h->remainingFuel, 1);
}

}  // namespace
}  // namespace cragway::test
