// One-way platforms, area and buoyancy effectors.
#include <cmath>

#include "engine/physics2d/AreaEffector2D.h"
#include "engine/physics2d/BuoyancyEffector2D.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "tests/engine/physics2d/PhysicsTestSupport.h"

using namespace engine;
using namespace cragway::test;

namespace {

struct OneWayCase {
  const char* name;
  bool edge;       // edge collider, else a box 0.2 thick
  float rotation;  // of the platform object
};

class OneWayTest : public PhysicsTest, public ::testing::WithParamInterface<OneWayCase> {};

// The ball starts on the open side moving towards the platform; gravity pulls
// it back towards the solid side (mirrored for the turned platform). It must
// pass through and then come to rest on the solid side.
TEST_P(OneWayTest, PassesFromTheOpenSideAndRestsOnTheSolidSide) {
  const OneWayCase& tc = GetParam();
  float s = tc.rotation == 0 ? 1.0f : -1.0f;  // +1: solid side up
  Physics2D::setGravity({0, -9.81f * s});
  auto* platform = GameObject::Create("platform");
  platform->transform().setEulerAngles({0, 0, tc.rotation});
  Collider2D* c;
  if (tc.edge) c = platform->AddComponent<EdgeCollider2D>(), static_cast<EdgeCollider2D*>(c)->setPoints({{-3, 0}, {3, 0}});
  else c = platform->AddComponent<BoxCollider2D>(), static_cast<BoxCollider2D*>(c)->setSize({6, 0.2f});
  c->setUsedByEffector(true);
  platform->AddComponent<PlatformEffector2D>();

  GameObject* ball = MakeBall({0, -2 * s}, 0.25f);
  auto* rb = ball->GetComponent<Rigidbody2D>();
  rb->setVelocity({0, 8 * s});
  float farthest = 0;
  for (int i = 0; i < 200; ++i) {
    Steps(1);
    farthest = std::max(farthest, ball->transform().position().y * s);
  }
  float surface = tc.edge ? 0.0f : 0.1f;
  EXPECT_GT(farthest, 1.0f) << "went through from the open side";
  EXPECT_NEAR(ball->transform().position().y * s, surface + 0.25f, 0.03f) << "held on the solid side";
  EXPECT_TRUE(c->IsTouching(*ball->GetComponent<Collider2D>()));
}

INSTANTIATE_TEST_SUITE_P(Platforms, OneWayTest,
                         ::testing::Values(OneWayCase{"Edge", true, 0}, OneWayCase{"EdgeTurned", true, 180},
                                           OneWayCase{"Box", false, 0}, OneWayCase{"BoxTurned", false, 180}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, OneWayEdgeLetsSideContactsThrough) {
  // A wall segment of a one-way ground outline: a body sliding into it from the side passes.
  auto* g = MakeEdge({{0, -2}, {0, 0}, {10, 0}});
  g->GetComponent<Collider2D>()->setUsedByEffector(true);
  g->AddComponent<PlatformEffector2D>();
  Physics2D::setGravity({0, 0});
  GameObject* ball = MakeBall({-1, -1}, 0.25f);
  ball->GetComponent<Rigidbody2D>()->setVelocity({5, 0});
  Steps(30);
  EXPECT_GT(ball->transform().position().x, 1.0f);
}

struct FloatCase {
  float mass;     // of a 1 x 1 box
  float density;  // of the fluid
};

class BuoyancyTest : public PhysicsTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(BuoyancyTest, BoxFloatsAtTheArchimedesDepth) {
  const FloatCase& tc = GetParam();
  auto* pool = GameObject::Create("pool");
  pool->transform().setPosition({0, 1});
  auto* box = pool->AddComponent<BoxCollider2D>();
  box->setSize({10, 5});
  box->setOffset({0, -2.5f});
  box->setIsTrigger(true);
  box->setUsedByEffector(true);
  auto* fluid = pool->AddComponent<BuoyancyEffector2D>();
  fluid->surfaceLevel = 0;  // the top of the box, y = 1 in the world
  fluid->density = tc.density;
  fluid->linearDrag = 2;
  fluid->angularDrag = 2;

  GameObject* body = MakeBox({0, 2}, {1, 1}, true);
  body->GetComponent<Rigidbody2D>()->setMass(tc.mass);
  Steps(600);
  float depth = 1.0f - (body->transform().position().y - 0.5f);  // surface minus the box bottom
  float expected = tc.mass / tc.density;                        // displaced area of a 1-wide box
  EXPECT_NEAR(depth, expected, 0.05f * expected);
  EXPECT_NEAR(body->GetComponent<Rigidbody2D>()->velocity().y, 0, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Floats, BuoyancyTest,
                         ::testing::Values(FloatCase{0.3f, 1.0f}, FloatCase{0.5f, 1.0f}, FloatCase{0.35f, 0.5f}));

// Fully under the surface, a ball of twice the fluid's density is lifted by
// half its weight: without drag it sinks at half the free-fall acceleration.
TEST_F(PhysicsTest, BuoyancyLiftsACircleLessThanItsWeightWhenDense) {
  auto* pool = GameObject::Create("pool");
  auto* box = pool->AddComponent<BoxCollider2D>();
  box->setSize({10, 10});
  box->setOffset({0, -5});
  box->setIsTrigger(true);
  box->setUsedByEffector(true);
  auto* fluid = pool->AddComponent<BuoyancyEffector2D>();
  fluid->density = 1;
  fluid->linearDrag = 0;
  GameObject* ball = MakeBall({0, -1}, 0.5f);
  auto* rb = ball->GetComponent<Rigidbody2D>();
  rb->setMass(2 * kPi * 0.25f);  // twice the fluid's density: sinks
  Steps(10);
  const float v0 = rb->velocity().y;
  Steps(25);  // 0.5 s, the ball still far above the pool's floor
  const float g = -Physics2D::gravity().y;
  const float acceleration = (rb->velocity().y - v0) / 0.5f;
  EXPECT_NEAR(acceleration, -0.5f * g, 0.02f * g) << "free fall would be " << -g;
  EXPECT_LT(ball->transform().position().y, -1.5f) << "sinks";
}

struct AreaCase {
  float angle;
  Vec2 expectedDirection;
};

class AreaTest : public PhysicsTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaTest, PushesLightBodiesAlongItsAngle) {
  auto* zone = GameObject::Create("air");
  auto* box = zone->AddComponent<BoxCollider2D>();
  box->setSize({20, 20});
  box->setIsTrigger(true);
  box->setUsedByEffector(true);
  auto* area = zone->AddComponent<AreaEffector2D>();
  area->forceAngle = GetParam().angle;
  area->forceMagnitude = 3;  // a 0.1 kg body weighs 0.98 N
  area->forceTarget = EffectorForceTarget2D::Collider;
  GameObject* ball = MakeBall({0, 0});
  ball->GetComponent<Rigidbody2D>()->setMass(0.1f);
  Steps(25);
  Vec2 p = ball->transform().position().xy();
  Vec2 d = GetParam().expectedDirection;
  EXPECT_GT(Vec2::Dot(p, d), 1.0f);
  if (d.y > 0) {
    EXPECT_GT(ball->GetComponent<Rigidbody2D>()->velocity().y, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, AreaTest, ::testing::Values(AreaCase{90, {0, 1}}, AreaCase{0, {1, 0}}));

TEST_F(PhysicsTest, AreaEffectorOnlyActsOnLayersThatCollideWithIt) {
  auto* zone = GameObject::Create("air");
  zone->setLayer(4);
  auto* box = zone->AddComponent<BoxCollider2D>();
  box->setSize({20, 20});
  box->setIsTrigger(true);
  box->setUsedByEffector(true);
  auto* area = zone->AddComponent<AreaEffector2D>();
  area->forceAngle = 90;
  area->forceMagnitude = 3;
  Physics2D::IgnoreLayerCollision(4, 7);
  GameObject* ball = MakeBall({0, 0}, 0.25f, 7);
  ball->GetComponent<Rigidbody2D>()->setMass(0.1f);
  Steps(25);
  EXPECT_LT(ball->transform().position().y, -0.5f);  // falls as if the zone were not there
}

}  // namespace
