// Ray casts, overlap tests, polygon splitting, bodies' controls and determinism.
#include <cmath>
#include <cstring>

#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "engine/physics2d/PolygonDecomposition.h"
#include "tests/engine/physics2d/PhysicsTestSupport.h"

using namespace engine;
using namespace cragway::test;

namespace {

// Two boxes lie on one row, the trigger in front of the solid one. The query switches are turned
// off one after the other and stay off for the rest of the test, so later expectations depend on
// the earlier settings.
TEST_F(PhysicsTest, RayHitsTriggersAndReportsZeroDistanceFromInside) {
  GameObject* water = MakeBox({0, 0}, {2, 2}, false);  // x from -1 to 1
  water->GetComponent<Collider2D>()->setIsTrigger(true);
  GameObject* wall = MakeBox({5, 0}, {2, 2}, false);  // x from 4 to 6

  RaycastHit2D hit = Physics2D::Raycast({-5, 0}, {1, 0}, 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, water->GetComponent<Collider2D>());
  EXPECT_NEAR(hit.distance, 4, 1e-3);
  EXPECT_NEAR(hit.point.x, -1, 1e-3);
  EXPECT_NEAR(hit.normal.x, -1, 1e-4);
  // From x -5 to the near face at -1 is 4 units, and 4 of the ray's 20 is 0.2.
  EXPECT_NEAR(hit.fraction, 0.2f, 1e-4);

  RaycastHit2D inside = Physics2D::Raycast({5, 0}, {0, -1}, 3);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside.collider, wall->GetComponent<Collider2D>());
  // The ray starts at the wall's centre, so the hit is the origin itself and can be compared
  // exactly.
  EXPECT_EQ(inside.distance, 0);
  EXPECT_EQ(inside.point, (Vec2{5, 0}));

  Physics2D::setQueriesHitTriggers(false);
  hit = Physics2D::Raycast({-5, 0}, {1, 0}, 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, wall->GetComponent<Collider2D>());
  // The ray now passes through the water and meets the wall's face at x 4, 9 units from -5.
  EXPECT_NEAR(hit.distance, 9, 1e-3);

  Physics2D::setQueriesStartInColliders(false);
  // The same ray that hit at distance 0 above now misses, as the collider it starts in no longer
  // counts.
  EXPECT_FALSE(Physics2D::Raycast({5, 0}, {0, -1}, 3));
  EXPECT_FALSE(Physics2D::Raycast({-5, 0}, {1, 0}, 20, ~(1u << 0))) << "layer mask without the default layer";
  // Three units from -5 end at x -2, short of both boxes.
  EXPECT_FALSE(Physics2D::Raycast({-5, 0}, {1, 0}, 3)) << "too short";
}

TEST_F(PhysicsTest, RaysHitBothSidesOfAPlainEdge) {
  MakeEdge({{-1, 0}, {1, 0}});
  RaycastHit2D down = Physics2D::Raycast({0, 1}, {0, -1});
  RaycastHit2D up = Physics2D::Raycast({0, -1}, {0, 1});
  ASSERT_TRUE(down);
  ASSERT_TRUE(up);
  EXPECT_NEAR(down.distance, 1, 1e-4);
  // The normal faces the side the ray came from, so the two rays get opposite signs from the same
  // edge.
  EXPECT_NEAR(down.normal.y, 1, 1e-4);
  EXPECT_NEAR(up.normal.y, -1, 1e-4);
}

TEST_F(PhysicsTest, OverlapQueriesFilterByLayer) {
  MakeBox({0, 0}, {1, 1}, false, 3);
  GameObject* ball = MakeBall({3, 0}, 0.5f, 4);
  EXPECT_NE(Physics2D::OverlapPoint({0.2f, 0.2f}), nullptr);
  EXPECT_EQ(Physics2D::OverlapPoint({0.2f, 0.2f}, 1u << 4), nullptr);
  // The circle spans x 1.4 to 2.6. The box ends at 0.5 and the ball begins at 2.5, so only the
  // ball is touched.
  EXPECT_EQ(Physics2D::OverlapCircle({2, 0}, 0.6f), ball->GetComponent<Collider2D>());
  std::vector<Collider2D*> all;
  // This circle spans x 0.3 to 2.7 and so reaches both shapes; the return value is the number
  // found.
  EXPECT_EQ(Physics2D::OverlapCircleAll({1.5f, 0}, 1.2f, all), 2);
}

struct OutlineCase {
  const char* name;
  std::vector<Vec2> outline;
  float area;
};

class DecompositionTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(DecompositionTest, PiecesAreConvexSmallAndCoverTheOutline) {
  const OutlineCase& tc = GetParam();
  // Both windings of each outline go in, and the pieces must come out counterclockwise either way.
  for (bool reversed : {false, true}) {
    std::vector<Vec2> outline = tc.outline;
    if (reversed) std::reverse(outline.begin(), outline.end());
    // The second argument caps the vertices of a piece; 8 is also Box2D's usual limit for a
    // polygon shape.
    auto pieces = DecomposePolygon(outline, 8);
    ASSERT_FALSE(pieces.empty());
    float total = 0;
    for (const auto& p : pieces) {
      ASSERT_GE(p.size(), 3u);
      ASSERT_LE(p.size(), 8u);
      float a = 0;
      for (size_t i = 0; i < p.size(); ++i) {
        // The cross products of neighbouring vertices add up to twice the signed area, which is
        // why the sum is halved below. A clockwise piece would count as negative.
        a += Vec2::Cross(p[i], p[(i + 1) % p.size()]);
        // Each pair of successive edges must turn strictly left. A vertex left in the middle of a
        // straight side gives a cross product of 0 and fails, which is what the collinear outline
        // tries.
        Vec2 e1 = p[(i + 1) % p.size()] - p[i], e2 = p[(i + 2) % p.size()] - p[(i + 1) % p.size()];
        EXPECT_GT(Vec2::Cross(e1, e2), 0) << "convex and counterclockwise";
      }
      total += 0.5f * a;
    }
    // A gap between pieces lowers the sum and an overlap raises it. The tolerance is a thousandth
    // of the expected area.
    EXPECT_NEAR(total, tc.area, 1e-3f * tc.area);
  }
}

// The points run counterclockwise from (r, 0), and the first is not repeated at the end.
std::vector<Vec2> Circle(int n, float r) {
  std::vector<Vec2> v;
  for (int i = 0; i < n; ++i) v.push_back({r * std::cos(2 * kPi * i / n), r * std::sin(2 * kPi * i / n)});
  return v;
}

std::vector<Vec2> Dock() {
  // A plank outline along a bumpy line: the line, then the same line 0.4 lower, backwards.
  std::vector<Vec2> top, v;
  // Even x lie at height 0 and odd x at 0.3, which gives 11 points on top and 22 in the whole
  // outline.
  for (int i = 0; i <= 10; ++i) top.push_back({float(i), (i % 2) * 0.3f});
  v = top;
  for (int i = 10; i >= 0; --i) v.push_back({top[i].x, top[i].y - 0.4f});
  return v;
}

// The areas are worked out by hand. The L is 3 * 1 + 1 * 2 = 5, the trough a 10 * 1 floor plus two
// 1 * 2 walls = 14, the 16-gon 16 triangles of sin(2 pi / 16) / 2 each, the plank 4 * 0.4 = 1.6,
// and the dock 10 long by 0.4 deep = 4.
INSTANTIATE_TEST_SUITE_P(
    Outlines, DecompositionTest,
    ::testing::Values(OutlineCase{"LShape", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}, 5},
                      OutlineCase{"Trough", {{-5, -1}, {5, -1}, {5, 2}, {4, 2}, {4, 0}, {-4, 0}, {-4, 2}, {-5, 2}}, 14},
                      OutlineCase{"SixteenGon", Circle(16, 1), 8 * std::sin(2 * kPi / 16)},
                      OutlineCase{"CollinearPlank", {{0, 0}, {2, 0}, {4, 0}, {4, -0.4f}, {2, -0.4f}, {0, -0.4f}}, 1.6f},
                      OutlineCase{"BumpyDock", Dock(), 4.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ConcavePolygonIsSolidOnlyWhereItsOutlineIs) {
  auto* g = GameObject::Create("L");
  auto* poly = g->AddComponent<PolygonCollider2D>();
  poly->setPoints({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
  // No single convex piece can fill an L, so there must be at least two.
  EXPECT_GE(poly->pieceCount(), 2);
  EXPECT_TRUE(poly->OverlapPoint({0.5f, 2.5f}));
  EXPECT_TRUE(poly->OverlapPoint({2.5f, 0.5f}));
  // This point is in the notch: inside the bounds of 0 to 3 but outside the outline.
  EXPECT_FALSE(poly->OverlapPoint({2, 2}));
  Bounds b = poly->bounds();
  EXPECT_NEAR(b.min().x, 0, 1e-5);
  EXPECT_NEAR(b.max().y, 3, 1e-5);
}

TEST_F(PhysicsTest, KinematicMovePositionArrivesAndPushes) {
  GameObject* pusher = MakeBox({0, 0}, {1, 1}, true);
  auto* rb = pusher->GetComponent<Rigidbody2D>();
  rb->setBodyType(RigidbodyType2D::Kinematic);
  GameObject* ball = MakeBall({1.5f, 0});
  // Without gravity the ball stays in the pusher's path.
  ball->GetComponent<Rigidbody2D>()->setGravityScale(0);
  // Each target is followed by one step, so the box advances 0.1 and turns 1 degree per step and
  // ends at x 2 and 20 degrees.
  for (int i = 1; i <= 20; ++i) {
    rb->MovePosition({0.1f * i, 0});
    rb->MoveRotation(i * 1.0f);
    Steps(1);
  }
  EXPECT_EQ(rb->position(), (Vec2{2.0f, 0}));
  EXPECT_FLOAT_EQ(rb->rotation(), 20.0f);
  EXPECT_NEAR(pusher->transform().eulerAngles().z, 20.0f, 1e-3);
  EXPECT_GT(ball->transform().position().x, 2.5f);  // pushed ahead
  // The move must leave no velocity behind, or the body would drift on after the last target.
  EXPECT_EQ(rb->velocity(), (Vec2{0, 0}));
}

TEST_F(PhysicsTest, ForcesAndConstraints) {
  Physics2D::setGravity({0, 0});
  GameObject* a = MakeBox({0, 0}, {1, 1}, true);
  auto* rb = a->GetComponent<Rigidbody2D>();
  rb->setMass(2);
  rb->setAngularDrag(0);
  rb->setRotation(90);
  rb->AddRelativeForce({1, 0}, ForceMode2D::Impulse);  // along its own x: world +y
  Steps(1);
  EXPECT_NEAR(rb->velocity().x, 0, 1e-5);
  // An impulse of 1 on a mass of 2 changes the velocity by 1 / 2 = 0.5.
  EXPECT_NEAR(rb->velocity().y, 0.5f, 1e-5);
  rb->AddTorque(1, ForceMode2D::Impulse);
  Steps(1);
  // The impulse divided by the inertia is in radians per second, while angularVelocity is in
  // degrees. With the angular drag at 0 nothing is lost during the step.
  EXPECT_NEAR(rb->angularVelocity(), 1 / rb->inertia() * kRad2Deg, 1e-2);

  GameObject* b = MakeBox({5, 0}, {1, 1}, true);
  auto* rb2 = b->GetComponent<Rigidbody2D>();
  rb2->setConstraints(FreezePositionX);
  for (int i = 0; i < 20; ++i) {
    // The point is half a unit above the starting centre, so the sideways part of the force first
    // gives a torque of -0.5 * 10 = -5. It turns the body although it cannot move it along the
    // frozen x.
    rb2->AddForceAtPosition({10, 10}, {5, 0.5f});
    Steps(1);
  }
  EXPECT_NEAR(rb2->position().x, 5, 1e-3);
  EXPECT_GT(rb2->position().y, 0.5f);
  EXPECT_NE(rb2->angularVelocity(), 0) << "rotation stays free";
  rb2->setConstraints(FreezeAll);
  // The body is still rising when it is frozen, so neither its old velocity nor the new force may
  // carry it on.
  Vec2 held = rb2->position();
  rb2->AddForce({0, 100});
  Steps(5);
  EXPECT_NEAR(rb2->position().y, held.y, 0.05f);
}

TEST_F(PhysicsTest, CentreOfMassSetAndReset) {
  GameObject* a = MakeBox({0, 0}, {1, 1}, true);
  auto* rb = a->GetComponent<Rigidbody2D>();
  a->AddComponent<CircleCollider2D>()->setOffset({2, 0});
  Steps(1);
  float autoX = rb->centerOfMass().x;
  // The circle at x 2 pulls the computed centre away from the box's own centre at 0.
  EXPECT_GT(autoX, 0.5f);
  rb->setCenterOfMass({0, -0.1f});
  EXPECT_EQ(rb->centerOfMass(), (Vec2{0, -0.1f}));
  rb->ResetCenterOfMass();
  // The reset must return to the value computed from the colliders, not to the origin or the value
  // set by hand.
  EXPECT_FLOAT_EQ(rb->centerOfMass().x, autoX);
}

TEST_F(PhysicsTest, NegativeDragIsTakenAsZeroAndNeverSpeedsABodyUp) {
  Physics2D::setGravity({0, 0});
  auto* rb = MakeBall({0, 0})->GetComponent<Rigidbody2D>();
  rb->setDrag(-5);
  rb->setAngularDrag(-5);
  // The negative value is replaced when it is set, so the getter already gives 0.
  EXPECT_EQ(rb->drag(), 0);
  EXPECT_EQ(rb->angularDrag(), 0);
  rb->setVelocity({2, 0});
  rb->setAngularVelocity(90);
  Steps(10);
  EXPECT_NEAR(rb->velocity().x, 2, 1e-5) << "negative damping would have sped it up";
  EXPECT_NEAR(rb->angularVelocity(), 90, 1e-3);
  rb->setDrag(1.5f);
  rb->setAngularDrag(0.5f);
  EXPECT_EQ(rb->drag(), 1.5f);
  EXPECT_EQ(rb->angularDrag(), 0.5f);
  Steps(10);
  EXPECT_LT(rb->velocity().x, 1.9f) << "positive damping slows it";
}

TEST_F(PhysicsTest, SleepingBodyWakesWhenItsTransformIsMoved) {
  MakeBox({0, -0.5f}, {10, 1}, false);
  GameObject* box = MakeBox({0, 0.5f}, {1, 1}, true);
  auto* rb = box->GetComponent<Rigidbody2D>();
  Steps(100);
  ASSERT_TRUE(rb->IsSleeping());
  // From y 3 the box falls 2.5 units to its resting height, which takes about 0.7 s; the 60 steps
  // below give it 1.2 s.
  box->transform().setPosition({0, 3});
  Steps(1);
  EXPECT_FALSE(rb->IsSleeping());
  Steps(60);
  EXPECT_NEAR(rb->position().y, 0.5f, 0.02f);
}

// Moving an ancestor in depth only gives a child's body the same pose back,
// up to rounding through the ancestor's turned matrix: the body sleeps on.
// A tiny move of the object itself, or the ancestor's in the plane, wakes it.
TEST_F(PhysicsTest, SleepingBodyStaysAsleepWhileAnAncestorMovesInDepthOnly) {
  // Far from the origin rounding is coarse: floats near 179 are about 1.5e-5 apart. Together with
  // the turned holder this makes the child's world pose come back slightly changed.
  MakeBox({179, -1.5f}, {10, 1}, false);
  GameObject* holder = GameObject::Create("holder");
  holder->transform().setPosition({179.37f, -0.83f, 0});
  holder->transform().setEulerAngles({0, 0, 33});
  GameObject* box = MakeBox({179.1f, -0.5f}, {0.4f, 0.4f}, true);
  box->transform().SetParent(&holder->transform(), true);
  auto* rb = box->GetComponent<Rigidbody2D>();
  Steps(100);
  ASSERT_TRUE(rb->IsSleeping());
  const Vec2 rest = rb->position();
  for (int i = 1; i <= 60; ++i) {
    Vec3 p = holder->transform().position();
    holder->transform().setPosition({p.x, p.y, 0.05f * i});
    Steps(1);
  }
  EXPECT_TRUE(rb->IsSleeping()) << "woken by its own pose read back";
  // The comparison is exact, as even a rounding error written back to the body would show here.
  EXPECT_EQ(rb->position(), rest);
  // A move of the object itself is taken, however small.
  box->transform().setPosition(Vec3(rest.x + 2e-4f, rest.y, box->transform().position().z));
  // The move of 2e-4 is only about 13 float spacings at this x, so it must be told apart from the
  // rounding ignored above.
  Steps(1);
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_NEAR(rb->position().x, rest.x + 2e-4f, 2e-5f);
  Steps(100);
  ASSERT_TRUE(rb->IsSleeping());
  // So is a move of the ancestor in the plane.
  Vec3 p = holder->transform().position();
  holder->transform().setPosition({p.x + 0.5f, p.y, p.z});
  Steps(1);
  EXPECT_FALSE(rb->IsSleeping());
}

// A small scene with contacts, a joint, a motor and an effector-free stack.
std::vector<float> RunScene() {
  MakeEdge({{-10, 0}, {-2, -1}, {10, 1}});
  for (int i = 0; i < 6; ++i) MakeBox({-1.0f + 0.3f * i, 0.6f + 1.05f * i}, {1, 1}, true);
  GameObject* wheel = MakeBall({3, 2}, 0.4f);
  auto* axle = GameObject::Create("axle");
  axle->transform().setPosition({3, 2});
  axle->AddComponent<Rigidbody2D>();
  axle->AddComponent<BoxCollider2D>()->setSize({0.3f, 0.3f});
  auto* hinge = axle->AddComponent<HingeJoint2D>();
  hinge->setConnectedBody(wheel->GetComponent<Rigidbody2D>());
  hinge->setMotor({-720, 50});
  // The bodies are collected once before stepping, which fixes the order of the output: three
  // floats each for six boxes, the wheel and the axle, 24 in all.
  std::vector<Rigidbody2D*> bodies = GameObject::FindObjectsOfType<Rigidbody2D>();
  for (int i = 0; i < 300; ++i) engine::Runtime::Get().Frame(0.02);
  std::vector<float> out;
  for (Rigidbody2D* rb : bodies) {
    out.push_back(rb->position().x);
    out.push_back(rb->position().y);
    out.push_back(rb->rotation());
  }
  return out;
}

TEST_F(PhysicsTest, SameInputsGiveBitIdenticalResults) {
  std::vector<float> first = RunScene();
  // The second run needs a fresh world; bodies left from the first would take part in it and be
  // collected too.
  engine::Runtime::Reset();
  std::vector<float> second = RunScene();
  ASSERT_EQ(first.size(), second.size());
  ASSERT_FALSE(first.empty());
  // Bytes are compared instead of values, so even 0 and -0 count as different.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
  bool moved = false;
  // Index 1 and every third one after it hold a y. All bodies start at 0.6 or higher, so a y below
  // 0.5 means one has come down.
  for (size_t i = 1; i < first.size(); i += 3) moved |= first[i] < 0.5f;  // something slid down the slope
  EXPECT_TRUE(moved);
}

}  // namespace
