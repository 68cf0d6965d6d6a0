// Contacts and callbacks: collision enter with the impact velocity, layer
// matrix edits and layer changes, triggers, callbacks to the body's object,
// destroying objects from a callback.
#include <cmath>

#include "engine/core/Layers.h"
#include "engine/physics2d/PhysicsLayers.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "tests/engine/physics2d/PhysicsTestSupport.h"

using namespace engine;
using namespace cragway::test;

namespace cragway::test {
ENGINE_REGISTER_COMPONENT(ContactProbe)
}

namespace {

enum class Ground { Edge, Box, ConcavePolygon };

class DropTest : public PhysicsTest, public ::testing::WithParamInterface<Ground> {};

TEST_P(DropTest, BallLandsWithOneEnterCarryingTheImpactVelocity) {
  switch (GetParam()) {
    case Ground::Edge: MakeEdge({{-5, 0}, {0, 0}, {5, 0}}); break;
    case Ground::Box: MakeBox({0, -0.5f}, {10, 1}, false); break;
    case Ground::ConcavePolygon: {
      // A U-shaped trough; the ball lands on its floor at y = 0.
      auto* g = GameObject::Create("trough");
      g->AddComponent<PolygonCollider2D>()->setPoints({{-5, -1}, {5, -1}, {5, 2}, {4, 2}, {4, 0}, {-4, 0}, {-4, 2}, {-5, 2}});
      break;
    }
  }
  GameObject* ball = MakeBall({0, 3});
  auto* probe = ball->AddComponent<ContactProbe>();
  Steps(150);

  EXPECT_EQ(probe->enters, 1);
  EXPECT_EQ(probe->exits, 0);
  EXPECT_GT(probe->stays, 0);
  const Collision2D& c = probe->lastEnter;
  ASSERT_GE(c.contactCount(), 1);
  EXPECT_NEAR(c.GetContact(0).normal.x, 0, 1e-4);
  EXPECT_NEAR(c.GetContact(0).normal.y, 1, 1e-4);  // from the ground towards the ball
  EXPECT_EQ(c.otherRigidbody(), ball->GetComponent<Rigidbody2D>());
  EXPECT_EQ(c.rigidbody(), nullptr);  // the ground is static
  EXPECT_NE(c.gameObject(), ball);

  // The impact speed: a fall of about 2.75 m, sqrt(2 g h) = 7.3 m/s, taken before the bounce.
  EXPECT_NEAR(c.relativeVelocity().y, -std::sqrt(2 * 9.81f * 2.75f), 0.4f);
  float fastest = 0;
  for (Vec2 v : probe->velocities) fastest = std::min(fastest, v.y);
  // The ball's velocity when it hit, before the bounce: the last one seen
  // before the impact step, or that plus the step's gravity when Box2D
  // finds the impact within the step.
  EXPECT_LE(c.relativeVelocity().y, fastest + 1e-4f);
  EXPECT_GE(c.relativeVelocity().y, fastest - 9.81f * 0.02f - 1e-4f);
  EXPECT_NEAR(ball->transform().position().y, 0.25f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Grounds, DropTest, ::testing::Values(Ground::Edge, Ground::Box, Ground::ConcavePolygon));

enum class Toggle { Matrix, ObjectLayer };

class LayerTest : public PhysicsTest, public ::testing::WithParamInterface<Toggle> {};

TEST_P(LayerTest, IgnoringLayersRemovesTheContactAndRestoringBringsItBack) {
  GameObject* ground = MakeBox({0, -0.5f}, {10, 1}, false, 9);
  GameObject* ball = MakeBall({0, 0.25f}, 0.25f, 8);
  auto* probe = ball->AddComponent<ContactProbe>();
  auto* collider = ball->GetComponent<Collider2D>();
  auto* groundCollider = ground->GetComponent<Collider2D>();
  Steps(5);
  ASSERT_TRUE(collider->IsTouching(*groundCollider));
  ASSERT_TRUE(collider->IsTouchingLayers(1u << 9));
  EXPECT_EQ(probe->enters, 1);

  if (GetParam() == Toggle::Matrix) Physics2D::IgnoreLayerCollision(8, 9, true);
  else Physics2D::IgnoreLayerCollision(8, 10, true), ground->setLayer(10);
  EXPECT_TRUE(GetParam() == Toggle::ObjectLayer || Physics2D::GetIgnoreLayerCollision(9, 8));
  Steps(3);
  EXPECT_FALSE(collider->IsTouching(*groundCollider));
  EXPECT_EQ(probe->exits, 1);
  EXPECT_LT(ball->transform().position().y, 0.24f);  // sinking into the ground
  EXPECT_LT(ball->GetComponent<Rigidbody2D>()->velocity().y, -0.5f);

  if (GetParam() == Toggle::Matrix) Physics2D::IgnoreLayerCollision(8, 9, false);
  else ground->setLayer(9);
  Steps(40);
  EXPECT_TRUE(collider->IsTouching(*groundCollider));
  EXPECT_EQ(probe->enters, 2);
  EXPECT_NEAR(ball->transform().position().y, 0.25f, 0.05f);  // pushed back out
}

INSTANTIATE_TEST_SUITE_P(Toggles, LayerTest, ::testing::Values(Toggle::Matrix, Toggle::ObjectLayer));

TEST_F(PhysicsTest, LayerMaskReportsWhatCollides) {
  EXPECT_EQ(Physics2D::GetLayerCollisionMask(8), 0xFFFFFFFFu);
  Physics2D::IgnoreLayerCollision(8, 9);
  Physics2D::IgnoreLayerCollision(8, 3);
  EXPECT_EQ(Physics2D::GetLayerCollisionMask(8), ~((1u << 9) | (1u << 3)));
  EXPECT_EQ(Physics2D::GetLayerCollisionMask(9), ~(1u << 8));
  EXPECT_EQ(LayerMask::NameToLayer("kart"), PhysicsLayers::Vehicle);
  EXPECT_EQ(LayerMask::NameToLayer("HovercraftCushion"), PhysicsLayers::HovercraftCushion);
  EXPECT_EQ(LayerMask::GetMask({"Terrain"}), 1024u);
}

TEST_F(PhysicsTest, TriggersReportEnterStayExitToBothSides) {
  GameObject* zone = MakeBox({0, 0}, {2, 2}, false);
  zone->GetComponent<Collider2D>()->setIsTrigger(true);
  auto* zoneProbe = zone->AddComponent<ContactProbe>();
  GameObject* ball = MakeBall({0, 3});
  auto* ballProbe = ball->AddComponent<ContactProbe>();
  Steps(120);
  for (ContactProbe* p : {zoneProbe, ballProbe}) {
    EXPECT_EQ(p->triggerEnters, 1);
    EXPECT_EQ(p->triggerExits, 1);
    EXPECT_GT(p->triggerStays, 0);
    EXPECT_EQ(p->enters, 0);  // triggers are not solid
  }
  EXPECT_LT(ball->transform().position().y, -2.0f);
}

TEST_F(PhysicsTest, ChildCollidersShapeTheParentBodyAndItsObjectHearsTheirContacts) {
  MakeBox({0, -0.5f}, {10, 1}, false);
  auto* car = GameObject::Create("car");
  car->transform().setPosition({0, 2});
  auto* rb = car->AddComponent<Rigidbody2D>();
  rb->setMass(2);
  auto* carProbe = car->AddComponent<ContactProbe>();
  auto* wheel = GameObject::CreateChild(*car, "wheel");
  wheel->transform().setLocalPosition({1, 0});
  wheel->transform().setLocalScale({2, 2, 1});
  auto* circle = wheel->AddComponent<CircleCollider2D>();
  circle->setRadius(0.25f);  // 0.5 after the scale
  auto* wheelProbe = wheel->AddComponent<ContactProbe>();
  Steps(1);
  EXPECT_EQ(circle->attachedRigidbody(), rb);
  EXPECT_EQ(rb->attachedColliderCount(), 1);
  EXPECT_NEAR(rb->centerOfMass().x, 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(rb->mass(), 2.0f);
  EXPECT_NEAR(circle->bounds().size().x, 1.0f, 1e-5);
  Steps(100);
  EXPECT_EQ(wheelProbe->enters, 1);
  EXPECT_EQ(carProbe->enters, 1);  // the body's object hears it too
  EXPECT_NEAR(wheel->transform().position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, ListenersAddedOrRemovedDuringAContactHearItFromTheNextStep) {
  // Whether anyone listens is kept per collider: every change of the
  // components on its object or its body's object must reach it.
  MakeBox({0, -0.5f}, {10, 1}, false);
  auto* car = GameObject::Create("car");
  car->transform().setPosition({0, 0.6f});
  car->AddComponent<Rigidbody2D>()->setSleepMode(RigidbodySleepMode2D::NeverSleep);
  auto* wheel = GameObject::CreateChild(*car, "wheel");
  wheel->AddComponent<CircleCollider2D>()->setRadius(0.5f);
  Steps(30);  // resting: a stay each step, heard by nobody
  auto* wheelProbe = wheel->AddComponent<ContactProbe>();
  Steps(5);
  EXPECT_EQ(wheelProbe->stays, 5);
  auto* carProbe = car->AddComponent<ContactProbe>();  // on the body's object
  Steps(5);
  EXPECT_EQ(carProbe->stays, 5);
  EXPECT_EQ(wheelProbe->stays, 10);
  Object::DestroyImmediate(wheelProbe);
  Steps(5);
  EXPECT_EQ(carProbe->stays, 10);
}

TEST_F(PhysicsTest, ScriptMovesTeleportBodiesAndStaticColliders) {
  GameObject* ball = MakeBall({0, 0});
  ball->GetComponent<Rigidbody2D>()->setGravityScale(0);
  GameObject* wall = MakeBox({0, 0}, {1, 1}, false);
  Steps(1);
  ball->transform().setPosition({5, 5});
  wall->transform().setPosition({-3, 2});
  Steps(1);
  EXPECT_EQ(ball->GetComponent<Rigidbody2D>()->position(), (Vec2{5, 5}));
  EXPECT_EQ(Physics2D::OverlapPoint({-3, 2}), wall->GetComponent<Collider2D>());
  EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
}

// Destroys the other object as soon as it touches.
class Smasher : public Component {
  ENGINE_COMPONENT(Smasher)
  bool immediate = false;
  int hits = 0;
  void OnCollisionEnter2D(const Collision2D& c) override {
    ++hits;
    if (immediate) Object::DestroyImmediate(c.gameObject());
    else Object::Destroy(c.gameObject());
  }
};
ENGINE_REGISTER_COMPONENT(Smasher)

class DestroyInCallbackTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DestroyInCallbackTest, DestroyingTheOtherObjectInACallbackIsSafe) {
  GameObject* ground = MakeBox({0, -0.5f}, {10, 1}, false);
  auto* smasher = ground->AddComponent<Smasher>();
  smasher->immediate = GetParam();
  Ref<GameObject> a(MakeBall({-1, 1}));
  Ref<GameObject> b(MakeBall({1, 1}));
  a->AddComponent<ContactProbe>();  // listens on the other side of the same contact
  Steps(60);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(smasher->hits, 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, DestroyInCallbackTest, ::testing::Values(false, true));

}  // namespace
