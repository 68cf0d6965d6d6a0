// Vertical ray casts are answered from the static shapes by x: the answers
// must be Box2D's own, bit for bit, and follow every change to the shapes.
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "tests/engine/physics2d/PhysicsTestSupport.h"

using namespace engine;
using namespace cragway::test;

namespace {

// Physics2D::Raycast as Box2D's tree answers it: the first collider found
// around the origin, else the last of the nearest hits met.
RaycastHit2D Box2DRaycast(Vec2 origin, Vec2 direction, float distance, uint32_t mask) {
  PhysicsWorld& w = PhysicsWorld::Get();
  // Box2D is asked directly here, so pose changes still waiting must be handed to it first.
  w.Flush();
  // Both queries below share this filter: the collider's layer bit must be in the mask, triggers
  // count only while they are switched on, and the body must be enabled.
  auto accept = [mask](const b2Fixture* f) {
    Collider2D* c = PhysicsWorld::ColliderOf(f);
    if (!c || !((mask >> c->layer()) & 1u)) return false;
    if (f->IsSensor() && !Physics2D::queriesHitTriggers()) return false;
    return f->GetBody()->IsEnabled();
  };
  // The direction is made a unit vector so that distance is a length in world units and fraction *
  // distance is the way travelled.
  Vec2 dir = direction.normalized();
  b2Vec2 o = ToB2(origin);
  auto make = [&](const b2Fixture* f, b2Vec2 p, b2Vec2 n, float fraction) {
    RaycastHit2D h;
    h.collider = PhysicsWorld::ColliderOf(f);
    h.rigidbody = h.collider->attachedRigidbody();
    h.transform = &h.collider->transform();
    h.point = FromB2(p);
    h.normal = FromB2(n);
    h.fraction = fraction;
    h.distance = fraction * distance;
    return h;
  };
  if (Physics2D::queriesStartInColliders()) {
    struct Inside : b2QueryCallback {
      b2Vec2 p;
      std::function<bool(const b2Fixture*)> ok;
      const b2Fixture* found = nullptr;
      bool ReportFixture(b2Fixture* f) override {
        // Returning true goes on to the next candidate, and returning false ends the query. The
        // box query only finds candidates by their bounds; TestPoint decides whether the origin is
        // really inside.
        if (!ok(f) || !f->TestPoint(p)) return true;
        found = f;
        return false;
      }
    } q;
    q.p = o;
    q.ok = accept;
    b2AABB box;
    box.lowerBound = o - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = o + b2Vec2(1e-4f, 1e-4f);
    w.world().QueryAABB(&q, box);
    // A start inside a shape gives the origin as the point, a normal against the ray and fraction
    // 0.
    if (q.found) return make(q.found, o, ToB2(-dir), 0);
  }
  // This comes after the inside test, so a ray of no length can still report the collider it
  // starts in. Box2D's own ray cast needs a length above zero.
  if (distance <= 0) return {};
  struct Closest : b2RayCastCallback {
    std::function<bool(const b2Fixture*)> ok;
    const b2Fixture* f = nullptr;
    b2Vec2 p, n;
    float fraction = 0;
    float ReportFixture(b2Fixture* fx, const b2Vec2& point, const b2Vec2& normal, float fr) override {
      // To Box2D, -1 means ignore this fixture and go on with the ray unshortened.
      if (!ok(fx)) return -1;
      f = fx;
      p = point;
      n = normal;
      fraction = fr;
      // Returning the fraction cuts the ray at this hit, so a farther shape no longer replaces it.
      // What is stored at the end is the nearest hit.
      return fr;
    }
  } q;
  q.ok = accept;
  w.world().RayCast(&q, o, o + distance * ToB2(dir));
  return q.f ? make(q.f, q.p, q.n, q.fraction) : RaycastHit2D{};
}

// Compares the stored bytes, so 0 and -0 differ although == calls them equal.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSame(const RaycastHit2D& got, const RaycastHit2D& want, const std::string& what) {
  // A failed ASSERT leaves only this helper; the caller goes on with its other rays.
  ASSERT_EQ(static_cast<bool>(got), static_cast<bool>(want)) << what;
  if (!want) return;
  EXPECT_EQ(got.collider, want.collider) << what;
  EXPECT_EQ(got.rigidbody, want.rigidbody) << what;
  EXPECT_TRUE(SameBits(got.point.x, want.point.x) && SameBits(got.point.y, want.point.y)) << what;
  EXPECT_TRUE(SameBits(got.normal.x, want.normal.x) && SameBits(got.normal.y, want.normal.y)) << what;
  EXPECT_TRUE(SameBits(got.fraction, want.fraction) && SameBits(got.distance, want.distance)) << what;
}

// Down and up rays over [x0, x1], at random places and at every vertex given.
void ExpectBox2DAnswers(float x0, float x1, const std::vector<float>& vertexXs, uint32_t mask, const std::string& what) {
  // The fixed seed gives the same places on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> along(x0, x1), height(-6, 8);
  // At a vertex two neighbouring segments share the hit point, a case that random places would
  // hardly ever meet.
  std::vector<float> xs = vertexXs;
  for (int i = 0; i < 150; ++i) xs.push_back(along(rng));
  struct Ray {
    float y, dy, distance;
  };
  for (float x : xs)
    for (Ray r : {Ray{8, -1, 14}, Ray{-6, 1, 60}, Ray{height(rng), -1, 5}, Ray{height(rng), 1, Physics2D::Infinity}}) {
      Vec2 from{x, r.y};
      // Box2D needs an end point, so an infinite ray is given to the reference as 1e6 long.
      // Fraction and distance can match to the bit only if Raycast works with the same length.
      ExpectSame(Physics2D::Raycast(from, {0, r.dy}, r.distance, mask),
                 Box2DRaycast(from, {0, r.dy}, std::isfinite(r.distance) ? r.distance : 1e6f, mask),
                 what + " at x " + std::to_string(x) + " y " + std::to_string(from.y));
    }
}

class VerticalRaysTest : public PhysicsTest {
 protected:
  // Hilly two-sided ground from x -10 to 10, a dock (polygon) above part of
  // it, a ceiling edge and a static ball.
  void SetUp() override {
    PhysicsTest::SetUp();
    std::vector<Vec2> hills;
    for (int i = 0; i <= 40; ++i) {
      float x = -10 + 0.5f * static_cast<float>(i);
      hills.push_back({x, std::sin(x * 0.7f) * 1.5f});
      // The x of each hill vertex is kept so that the tests can aim rays exactly at it.
      vertexXs.push_back(x);
    }
    ground = MakeEdge(hills, 10);
    dock = GameObject::Create("dock");
    dock->setLayer(10);
    dock->transform().setPosition(Vec3{3, 3, 0});
    // Placed at (3, 3), the dock covers x 1 to 5, with its underside at y 3 and its peak at y 4.
    dock->AddComponent<PolygonCollider2D>()->setPoints({{-2, 0}, {2, 0}, {2, 0.4f}, {0, 1}, {-2, 0.4f}});
    ceiling = MakeEdge({{-6, 5}, {-2, 5.5f}, {1, 5}}, 10);
    ball = MakeBall({-7, 3}, 0.5f, 10);
    // MakeBall adds a body without choosing a type, so it is made static here to hang in place
    // among the static shapes.
    ball->GetComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Static);
    // It spans x -15 to 15 at y 1.9 to 2.1. Rays masked to layer 10 must pass through it, while
    // those on all layers can hit it.
    other = MakeBox({0, 2}, {30, 0.2f}, false, 3);  // another layer across everything
  }
  std::vector<float> vertexXs;
  GameObject *ground = nullptr, *dock = nullptr, *ceiling = nullptr, *ball = nullptr, *other = nullptr;
};

TEST_F(VerticalRaysTest, AnswersAreBox2DsToTheBit) {
  // The range goes 2 units past the ground on both sides, so misses are compared as well as hits.
  ExpectBox2DAnswers(-12, 12, vertexXs, 1u << 10, "terrain layer");
  ExpectBox2DAnswers(-12, 12, vertexXs, Physics2D::DefaultRaycastLayers, "all layers");
  Physics2D::setQueriesStartInColliders(false);
  ExpectBox2DAnswers(-12, 12, vertexXs, Physics2D::DefaultRaycastLayers, "not from inside");
  // The point is inside the dock, but starting inside no longer counts and the ray has no length,
  // so both sides should report a miss.
  ExpectSame(Physics2D::Raycast({3, 3.2f}, {0, -1}, 0), Box2DRaycast({3, 3.2f}, {0, -1}, 0, 1u << 10), "no length");
  EXPECT_FALSE(Physics2D::Raycast({30, 8}, {0, -1}, 100)) << "beyond every shape";
}

// Several vertical rays in one call: each answer is the single ray's, bit for
// bit, whether the index answers it, Box2D does (a tie, a moving shape on the
// layers) or the ray is refused.
TEST_F(VerticalRaysTest, SeveralRaysInOneCallAnswerAsSingleRays) {
  MakeBox({-4, -4}, {1, 1}, false, 10);
  MakeBox({-4, -4}, {1, 1}, false, 10);  // a tie: Box2D answers
  std::vector<Vec2> from;
  // These 11 places and 4 heights give 44 origins: above, between and below the shapes, through
  // the tied boxes at -4, and past everything at 30.
  for (float x : {-12.0f, -7.0f, -4.2f, -4.0f, -1.3f, 0.0f, 2.5f, 3.0f, 5.0f, 9.75f, 30.0f})
    for (float y : {8.0f, 3.2f, -4.0f, -6.0f}) from.push_back({x, y});
  struct Case {
    float dy, distance;
    uint32_t mask;
  };
  auto expectSingles = [&](const std::string& what) {
    // The third case has a dy that is not of unit length and an infinite distance. The last three
    // have no length, no direction and a negative length; whatever the single ray answers to them
    // is expected here too.
    for (Case c : {Case{-1, 60, 1u << 10}, Case{1, 14, 1u << 10}, Case{-2.5f, Physics2D::Infinity, Physics2D::AllLayers},
                   Case{-1, 0, 1u << 10}, Case{0, 5, 1u << 10}, Case{-1, -1, 1u << 10}}) {
      std::vector<RaycastHit2D> got(from.size());
      for (RaycastHit2D& h : got) h.fraction = 123;  // must be overwritten, also when refused
      Physics2D::RaycastVertical(from.data(), from.size(), c.dy, c.distance, c.mask, got.data());
      for (size_t i = 0; i < from.size(); ++i)
        ExpectSame(got[i], Physics2D::Raycast(from[i], {0, c.dy}, c.distance, c.mask),
                   what + " dy " + std::to_string(c.dy) + " distance " + std::to_string(c.distance) + " from " +
                       std::to_string(from[i].x) + ", " + std::to_string(from[i].y));
      // ExpectSame stops early when both rays miss, so the fraction of a miss is checked here. A
      // leftover 123 would show that the entry was never written.
      for (const RaycastHit2D& h : got)
        if (!h) {
          EXPECT_EQ(h.fraction, RaycastHit2D{}.fraction) << what;
        }
    }
  };
  expectSingles("static shapes");
  // A pose waiting to be flushed is seen by the first ray and every later one.
  dock->transform().setPosition(Vec3{-1.3f, 1, 0});
  expectSingles("dock moved");
  GameObject* mover = MakeBox({2.5f, 4}, {1, 1}, true, 10);  // a moving shape: Box2D answers
  Steps(3);
  expectSingles("a moving box on the layer");
  // Destroyed at once, not at the end of a frame, so the next comparison runs without the moving
  // box.
  Object::DestroyImmediate(mover);
  Physics2D::setQueriesStartInColliders(false);
  expectSingles("not from inside");
  Physics2D::RaycastVertical(nullptr, 0, -1, 60, 1u << 10, nullptr);  // no rays: nothing to do
}

TEST_F(VerticalRaysTest, TiesBetweenCollidersGetBox2DsChoice) {
  // Two boxes on the same place, and a ray starting inside both of them.
  MakeBox({-4, -4}, {1, 1}, false, 10);
  MakeBox({-4, -4}, {1, 1}, false, 10);
  // From y -1, below the ground, the ray meets both tops at -3.5 at the same distance. From y -4
  // it starts inside both boxes. The two heights thus cover a tie of nearest hits and a tie of
  // inside hits.
  for (float y : {-1.0f, -4.0f})
    ExpectSame(Physics2D::Raycast({-4.2f, y}, {0, -1}, 5, 1u << 10), Box2DRaycast({-4.2f, y}, {0, -1}, 5, 1u << 10),
               "y " + std::to_string(y));
}

TEST_F(VerticalRaysTest, AnswersFollowEveryChangeOfTheShapes) {
  const uint32_t mask = 1u << 10;
  // The dock's peak at y 4 is the first thing under this ray. Asking before the first change also
  // means that an answer kept from the old shapes would show up afterwards.
  EXPECT_TRUE(Physics2D::Raycast({3, 8}, {0, -1}, 14, mask).collider == dock->GetComponent<Collider2D>());
  struct Change {
    const char* name;
    std::function<void()> apply;
  };
  GameObject* mover = nullptr;
  // The changes build on each other and run in this order. The entries on the falling box need the
  // one that sets mover, and the dock and ground must not be used after they are destroyed or made
  // inactive.
  std::vector<Change> changes = {
      {"dock moved", [&] { dock->transform().setPosition(Vec3{-3, 1, 0}); }},
      {"dock turned", [&] { dock->transform().setEulerAngles({0, 0, 30}); }},
      {"ground reshaped", [&] { ground->GetComponent<EdgeCollider2D>()->setPoints({{-10, -2}, {10, 1}}); }},
      {"dock to another layer", [&] { dock->setLayer(3); }},
      {"ceiling disabled", [&] { ceiling->GetComponent<Collider2D>()->setEnabled(false); }},
      {"ceiling back", [&] { ceiling->GetComponent<Collider2D>()->setEnabled(true); }},
      {"ball not simulated", [&] { ball->GetComponent<Rigidbody2D>()->setSimulated(false); }},
      {"ball simulated", [&] { ball->GetComponent<Rigidbody2D>()->setSimulated(true); }},
      {"ball dynamic", [&] { ball->GetComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Dynamic); }},
      {"ball static again", [&] {
         Rigidbody2D* rb = ball->GetComponent<Rigidbody2D>();
         // The ball may have moved while it was dynamic, so it is given a definite new place once
         // it is static again.
         rb->setBodyType(RigidbodyType2D::Static);
         rb->setPosition({5, -1});
       }},
      {"a falling box on the layer", [&] { mover = MakeBox({6, 4}, {1, 1}, true, 10); }},
      {"falls", [&] { Steps(10); }},
      {"the box to another layer", [&] { mover->setLayer(3); }},
      {"the box back on the layer", [&] { mover->setLayer(10); }},
      {"the box not simulated", [&] { mover->GetComponent<Rigidbody2D>()->setSimulated(false); }},
      {"the box simulated", [&] { mover->GetComponent<Rigidbody2D>()->setSimulated(true); }},
      {"the box gone", [&] { Object::DestroyImmediate(mover); }},
      {"a rope bridge of hinged planks, swinging", [&] {
         Rigidbody2D* previous = nullptr;
         for (int i = 0; i < 12; ++i) {
           GameObject* plank = MakeBox({-9 + 0.8f * static_cast<float>(i), 6}, {0.75f, 0.15f}, true, 10);
           // i % 3 - 1 runs through -1, 0 and 1, so the planks start turning at -40, 0 and 40
           // degrees per second and soon lie at different angles.
           plank->GetComponent<Rigidbody2D>()->setAngularVelocity(40.0f * static_cast<float>(i % 3 - 1));
           auto* hinge = plank->AddComponent<HingeJoint2D>();
           // Planks are 0.8 apart, so -0.4 is the point midway to the previous one, just beyond
           // this plank's end at -0.375.
           hinge->setAnchor({-0.4f, 0});
           hinge->setConnectedBody(previous);  // the first hangs from the world
           previous = plank->GetComponent<Rigidbody2D>();
         }
         Steps(25);
       }},
      {"a kinematic plank moved", [&] {
         GameObject* plank = MakeBox({-2, 1}, {2, 0.3f}, true, 10);
         Rigidbody2D* rb = plank->GetComponent<Rigidbody2D>();
         rb->setBodyType(RigidbodyType2D::Kinematic);
         Steps(1);
         rb->MovePosition({0.5f, 2.5f});
         rb->MoveRotation(25);
         // MovePosition and MoveRotation only set targets; this step takes the plank there.
         Steps(1);
       }},
      {"a box set down by hand", [&] {
         GameObject* box = MakeBox({8, 6}, {0.5f, 0.5f}, true, 10);
         Steps(2);
         // No step follows, so the rays themselves must notice the new position.
         box->GetComponent<Rigidbody2D>()->setPosition({-5.5f, -0.5f});
       }},
      {"ground a trigger", [&] { ground->GetComponent<Collider2D>()->setIsTrigger(true); }},
      {"triggers not hit", [&] { Physics2D::setQueriesHitTriggers(false); }},
      {"ground object inactive", [&] { ground->SetActive(false); }},
      {"dock destroyed", [&] { Object::DestroyImmediate(dock); }},
      {"many planks across everything", [&] {
         // The planks are stacked 0.2 apart from y -5.5 to 6.3 and each is 24 wide, so a long ray
         // has dozens of candidates and must still pick the nearest.
         for (int i = 0; i < 60; ++i) MakeBox({0.1f * static_cast<float>(i % 7), -5.5f + 0.2f * static_cast<float>(i)}, {24, 0.05f}, false, 10);
       }},
      {"more falling balls than the list of moving shapes takes", [&] {
         // Balls of radius 0.1 at a spacing of 0.25 do not touch each other, so all 80 fall
         // separately across x -10 to 9.75.
         for (int i = 0; i < 80; ++i) MakeBall({-10 + 0.25f * static_cast<float>(i), 7}, 0.1f, 10);
         Steps(5);
       }},
  };
  for (const Change& c : changes) {
    c.apply();
    // The answers are checked after each change and not just at the end, so a failure names the
    // change that caused it. The second call repeats the rays with the other layers included.
    ExpectBox2DAnswers(-12, 12, {-4, 0, 3, 5, 6}, mask, c.name);
    ExpectBox2DAnswers(-12, 12, {-4, 0, 3, 5, 6}, Physics2D::AllLayers, c.name + std::string(" (all layers)"));
  }
}

}  // namespace
