// One car-on-terrain scene built twice, once with raw Box2D and once through
// the engine's physics components, stepped 3,000 times at 0.02 s:
//   - a chassis on two wheels; each wheel turns on a motorised hinge on a
//     swing arm that pivots on the chassis, held by a spring (the suspension
//     really travels),
//   - a six-part ragdoll on two seat joints (its layer does not collide with
//     the car's),
//   - a 2,000-point one-way terrain edge,
//   - 60 trigger coins along the way, each counting what enters it.
// BM_Compare interleaves the two and reports microseconds per step of each
// and their ratio (ours / raw).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/FixedJoint2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics2d/SpringJoint2D.h"

using namespace engine;

namespace {

constexpr int kSteps = 3000;
constexpr float kDt = 0.02f;
constexpr int kTerrainPoints = 2000;
constexpr int kCoins = 60;
constexpr int kCarLayer = 8, kDriverLayer = 9, kTerrainLayer = 10;

// ---- the scene, described once ----

struct Part {
  const char* name;
  Vec2 pos;
  bool circle;
  Vec2 size;  // box size, or (radius, 0)
  float mass;
  int layer;
};

// Chassis, arms, wheels, then the ragdoll (torso, head, upper arm, forearm, thigh, shin).
const Part kParts[] = {
    {"chassis", {0, 2.0f}, false, {2.4f, 0.5f}, 4.0f, kCarLayer},
    {"armRear", {-0.8f, 1.55f}, false, {0.5f, 0.12f}, 0.3f, kCarLayer},
    {"armFront", {0.8f, 1.55f}, false, {0.5f, 0.12f}, 0.3f, kCarLayer},
    {"wheelRear", {-1.0f, 1.5f}, true, {0.4f, 0}, 0.5f, kCarLayer},
    {"wheelFront", {1.0f, 1.5f}, true, {0.4f, 0}, 0.5f, kCarLayer},
    {"torso", {-0.2f, 2.65f}, false, {0.3f, 0.6f}, 0.6f, kDriverLayer},
    {"head", {-0.2f, 3.12f}, true, {0.16f, 0}, 0.2f, kDriverLayer},
    {"upperArm", {0.0f, 2.75f}, false, {0.35f, 0.1f}, 0.1f, kDriverLayer},
    {"forearm", {0.3f, 2.7f}, false, {0.3f, 0.09f}, 0.08f, kDriverLayer},
    {"thigh", {0.05f, 2.35f}, false, {0.45f, 0.14f}, 0.2f, kDriverLayer},
    {"shin", {0.3f, 2.2f}, false, {0.12f, 0.4f}, 0.15f, kDriverLayer},
};
// Indexes into kParts and into each scene's parts vector, which is filled in table order: Chassis
// is 0 and Shin is 10. Reordering the table without this enum would hang the joints on the wrong
// bodies.
enum { Chassis, ArmRear, ArmFront, WheelRear, WheelFront, Torso, Head, UpperArm, Forearm, Thigh, Shin };

enum class JointKind { Hinge, Motor, Spring, Fixed };
struct JointSpec {
  JointKind kind;
  int own, connected;
  Vec2 anchor;  // world
  float lower, upper;  // hinge limits (degrees); both 0: none
};

const JointSpec kJoints[] = {
    {JointKind::Hinge, Chassis, ArmRear, {-0.6f, 1.55f}, -25, 25},   // swing arms
    {JointKind::Hinge, Chassis, ArmFront, {0.6f, 1.55f}, -25, 25},
    {JointKind::Motor, ArmRear, WheelRear, {-1.0f, 1.5f}, 0, 0},      // driven wheels
    {JointKind::Motor, ArmFront, WheelFront, {1.0f, 1.5f}, 0, 0},
    {JointKind::Spring, Chassis, WheelRear, {-1.0f, 2.0f}, 0, 0},     // suspension
    {JointKind::Spring, Chassis, WheelFront, {1.0f, 2.0f}, 0, 0},
    {JointKind::Hinge, Torso, Head, {-0.2f, 2.97f}, -30, 30},
    {JointKind::Hinge, Torso, UpperArm, {-0.15f, 2.8f}, -60, 60},
    {JointKind::Hinge, UpperArm, Forearm, {0.15f, 2.75f}, -70, 10},
    {JointKind::Hinge, Torso, Thigh, {-0.15f, 2.38f}, -40, 40},
    {JointKind::Hinge, Thigh, Shin, {0.25f, 2.35f}, -60, 5},
    {JointKind::Hinge, Chassis, Torso, {-0.2f, 2.4f}, -10, 10},       // seat joints
    {JointKind::Fixed, Chassis, Shin, {0.3f, 2.05f}, 0, 0},
};

constexpr float kMotorSpeed = -1000;  // degrees per second: drives towards +x
constexpr float kMotorTorque = 60;
constexpr float kSpringHz = 6, kSpringDamping = 0.7f;
constexpr float kWheelFriction = 0.9f, kGroundFriction = 0.6f;

// Returns the surface from left to right, 0.5 apart from x = -20 to 979.5, between two extra
// points at y = -10 that close each end with a vertical wall: 2,002 points in all.
std::vector<Vec2> TerrainPoints() {
  std::vector<Vec2> p;
  p.push_back({-20, -10});
  for (int i = 0; i < kTerrainPoints; ++i) {
    float x = -20 + i * 0.5f;
    p.push_back({x, 0.8f * std::sin(x / 7.0f) + 0.25f * std::sin(x / 2.3f)});
  }
  p.push_back({p.back().x, -10});
  return p;
}

Vec2 CoinPos(int i) { return {6.0f + i * 8.0f, 2.5f}; }

// ---- raw Box2D ----

class CoinCounter final : public b2ContactListener {
 public:
  int entered = 0;
  // Box2D calls this when a pair of fixtures starts touching, so the count is of parts entering,
  // not of coins: a coin met by both wheels adds two. Coins and ground are both static and make no
  // contact with each other.
  void BeginContact(b2Contact* c) override {
    if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) ++entered;
  }
};

// Replaces Box2D's default category, mask and group test with a look at the layer number kept in
// each fixture's user data. Both orders of the pair are tested, since either fixture may come
// first. Coins leave the number at 0 and so meet every layer.
class LayerFilter final : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    int la = static_cast<int>(a->GetUserData().pointer), lb = static_cast<int>(b->GetUserData().pointer);
    return !((la == kCarLayer && lb == kDriverLayer) || (la == kDriverLayer && lb == kCarLayer));
  }
};

struct RawScene {
  b2World world{b2Vec2(0, -9.81f)};
  CoinCounter coins;
  LayerFilter filter;
  std::vector<b2Body*> parts;

  RawScene() {
    world.SetContactListener(&coins);
    world.SetContactFilter(&filter);
    b2BodyDef gd;
    b2Body* ground = world.CreateBody(&gd);
    // One-way ground: a chain solid on its upper side only.
    std::vector<Vec2> pts = TerrainPoints();
    std::vector<b2Vec2> v;
    // A chain collides on the right-hand side of its direction, so the points go in from right to
    // left: an edge running towards -x has its normal at +y. In the order TerrainPoints gives, the
    // car would fall through.
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) v.push_back({it->x, it->y});
    b2ChainShape chain;
    chain.CreateChain(v.data(), static_cast<int32>(v.size()), v[0] + (v[0] - v[1]),
                      v.back() + (v.back() - v[v.size() - 2]));
    b2FixtureDef fd;
    fd.shape = &chain;
    fd.friction = kGroundFriction;
    fd.userData.pointer = kTerrainLayer;
    ground->CreateFixture(&fd);
    for (int i = 0; i < kCoins; ++i) {
      b2BodyDef cd;
      cd.position = b2Vec2(CoinPos(i).x, CoinPos(i).y);
      b2Body* coin = world.CreateBody(&cd);
      b2CircleShape s;
      s.m_radius = 0.3f;
      b2FixtureDef f;
      f.shape = &s;
      f.isSensor = true;
      coin->CreateFixture(&f);
    }
    for (const Part& p : kParts) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position = b2Vec2(p.pos.x, p.pos.y);
      // OurScene sets no angular damping, so the two cars match only while Rigidbody2D's own
      // default equals this value.
      bd.angularDamping = 0.05f;
      b2Body* b = world.CreateBody(&bd);
      b2FixtureDef f;
      b2CircleShape c;
      b2PolygonShape box;
      float area;
      if (p.circle) {
        c.m_radius = p.size.x;
        f.shape = &c;
        area = b2_pi * p.size.x * p.size.x;
      } else {
        box.SetAsBox(p.size.x / 2, p.size.y / 2);
        f.shape = &box;
        area = p.size.x * p.size.y;
      }
      // Box2D derives mass from density and area, so the area is divided out first: the chassis
      // gets 4 / (2.4 * 0.5) = 3.33 and ends up with its mass of 4.
      f.density = p.mass / area;
      f.friction = p.circle ? kWheelFriction : 0.4f;
      f.userData.pointer = static_cast<uintptr_t>(p.layer);
      b->CreateFixture(&f);
      parts.push_back(b);
    }
    for (const JointSpec& j : kJoints) {
      b2Body* a = parts[j.own];
      b2Body* b = parts[j.connected];
      b2Vec2 anchor(j.anchor.x, j.anchor.y);
      switch (j.kind) {
        case JointKind::Hinge:
        case JointKind::Motor: {
          b2RevoluteJointDef d;
          // Initialize turns the world anchor into a local one for each body from their current
          // poses and takes the current angle between them as zero, so the limits count from the
          // starting pose.
          d.Initialize(a, b, anchor);
          d.enableLimit = j.lower != 0 || j.upper != 0;
          d.lowerAngle = j.lower * kDeg2Rad;
          d.upperAngle = j.upper * kDeg2Rad;
          d.enableMotor = j.kind == JointKind::Motor;
          d.motorSpeed = kMotorSpeed * kDeg2Rad;
          d.maxMotorTorque = kMotorTorque;
          world.CreateJoint(&d);
          break;
        }
        case JointKind::Spring: {
          b2DistanceJointDef d;
          d.Initialize(a, b, anchor, b->GetPosition());
          // Initialize sets the rest length to the 0.5 between the anchor and the wheel's centre,
          // and the minimum and maximum to the same value, which would make a rigid rod. Widening
          // the two lets the spring move.
          d.minLength = 0;
          d.maxLength = FLT_MAX;
          // Turns 6 Hz and a damping ratio of 0.7 into stiffness and damping for these two bodies'
          // masses, so their fixtures must exist by now. Masses 4 and 0.5 reduce to 0.444, which
          // gives a stiffness of about 632.
          b2LinearStiffness(d.stiffness, d.damping, kSpringHz, kSpringDamping, a, b);
          world.CreateJoint(&d);
          break;
        }
        case JointKind::Fixed: {
          b2WeldJointDef d;
          d.Initialize(a, b, anchor);
          world.CreateJoint(&d);
          break;
        }
      }
    }
  }
  void Step() { world.Step(kDt, 8, 3); }
  float chassisX() const { return parts[Chassis]->GetPosition().x; }
};

// ---- through the components ----

class Coin : public Component {
  ENGINE_COMPONENT(Coin)
  static inline int entered = 0;
  void OnTriggerEnter2D(Collider2D&) override { ++entered; }
};
ENGINE_REGISTER_COMPONENT(Coin)

struct OurScene {
  std::vector<Rigidbody2D*> parts;

  OurScene() {
    Application::setHeadless(true);
    // The reset comes before anything is made or configured, and the layer rule after it, so that
    // the reset cannot drop the rule.
    Runtime::Reset();
    Physics2D::IgnoreLayerCollision(kCarLayer, kDriverLayer);
    auto grip = std::make_shared<PhysicsMaterial2D>("tyre", kWheelFriction, 0);
    auto ground = std::make_shared<PhysicsMaterial2D>("ground", kGroundFriction, 0);
    auto* terrain = GameObject::Create("terrain");
    terrain->setLayer(kTerrainLayer);
    auto* edge = terrain->AddComponent<EdgeCollider2D>();
    edge->setPoints(TerrainPoints());
    edge->setSharedMaterial(ground);
    // The flag and the effector below stand in for the raw chain's one-sidedness, so the points
    // stay in left-to-right order here.
    edge->setUsedByEffector(true);
    terrain->AddComponent<PlatformEffector2D>();
    for (int i = 0; i < kCoins; ++i) {
      auto* coin = GameObject::Create("coin");
      coin->transform().setPosition(CoinPos(i));
      auto* c = coin->AddComponent<CircleCollider2D>();
      c->setRadius(0.3f);
      c->setIsTrigger(true);
      coin->AddComponent<Coin>();
    }
    auto* car = GameObject::Create("car");
    for (const Part& p : kParts) {
      auto* g = GameObject::CreateChild(*car, p.name);
      g->setLayer(p.layer);
      g->transform().setPosition(p.pos);
      auto* rb = g->AddComponent<Rigidbody2D>();
      rb->setMass(p.mass);
      if (p.circle) {
        auto* c = g->AddComponent<CircleCollider2D>();
        c->setRadius(p.size.x);
        c->setSharedMaterial(grip);
      } else {
        g->AddComponent<BoxCollider2D>()->setSize(p.size);
      }
      parts.push_back(rb);
    }
    for (const JointSpec& j : kJoints) {
      GameObject& own = parts[j.own]->gameObject();
      // The table's anchor is in world space while the component takes one local to its own
      // object: the seat hinge at (-0.2, 2.4) on the chassis at (0, 2) becomes (-0.2, 0.4).
      Vec2 local = own.transform().InverseTransformPoint(j.anchor).xy();
      switch (j.kind) {
        case JointKind::Hinge:
        case JointKind::Motor: {
          auto* h = own.AddComponent<HingeJoint2D>();
          h->setAnchor(local);
          h->setConnectedBody(parts[j.connected]);
          if (j.lower != 0 || j.upper != 0) {
            h->setLimits({j.lower, j.upper});
            h->setUseLimits(true);
          }
          if (j.kind == JointKind::Motor) h->setMotor({kMotorSpeed, kMotorTorque});
          break;
        }
        case JointKind::Spring: {
          auto* s = own.AddComponent<SpringJoint2D>();
          s->setAnchor(local);
          s->setConnectedBody(parts[j.connected]);
          // No connected anchor is set here, so with this off the component's initial one applies.
          // It has to be the wheel's centre for the spring to match the raw one.
          s->setAutoConfigureConnectedAnchor(false);
          s->setFrequency(kSpringHz);
          s->setDampingRatio(kSpringDamping);
          break;
        }
        case JointKind::Fixed: {
          auto* f = own.AddComponent<FixedJoint2D>();
          f->setAnchor(local);
          f->setConnectedBody(parts[j.connected]);
          break;
        }
      }
    }
    Physics2D::SyncTransforms();  // makes the fixtures and joints before the clock starts
  }
  void Step() { Physics2D::Simulate(kDt); }
  float chassisX() const { return parts[Chassis]->position().x; }
};

template <class Scene>
double RunOnce(float* travelled = nullptr) {
  // The scene is built before the clock starts and destroyed after it stops, so only the steps are
  // timed. The result is their mean: 30,000 microseconds over 3,000 steps gives 10.
  Scene scene;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kSteps; ++i) scene.Step();
  auto t1 = std::chrono::steady_clock::now();
  if (travelled) *travelled = scene.chassisX();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / kSteps;
}

void BM_RawBox2D(benchmark::State& state) {
  float x = 0;
  double us = 0;
  for (auto _ : state) us += RunOnce<RawScene>(&x);
  // The library's own time also includes building each scene; this counter covers the stepping
  // alone, averaged over the runs. chassis_x comes from the last run and shows whether both cars
  // drove alike.
  state.counters["us_per_step"] = us / static_cast<double>(state.iterations());
  state.counters["chassis_x"] = x;
}
BENCHMARK(BM_RawBox2D)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Components(benchmark::State& state) {
  float x = 0;
  double us = 0;
  for (auto _ : state) us += RunOnce<OurScene>(&x);
  state.counters["us_per_step"] = us / static_cast<double>(state.iterations());
  state.counters["chassis_x"] = x;
  // The count is static and adds up over the runs, hence the division here and the zeroing after
  // it.
  state.counters["coins_entered"] = Coin::entered / static_cast<double>(state.iterations());
  Coin::entered = 0;
}
BENCHMARK(BM_Components)->Unit(benchmark::kMillisecond)->Iterations(3);

// Alternates the two (best of ten each) and reports the ratio.
void BM_Compare(benchmark::State& state) {
  // Both start above any real timing, so the first run replaces them. The minimum is kept because
  // disturbance from other processes mostly adds time, and alternating exposes both scenes to the
  // same drift.
  double raw = 1e30, ours = 1e30;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      raw = std::min(raw, RunOnce<RawScene>());
      ours = std::min(ours, RunOnce<OurScene>());
    }
  }
  state.counters["raw_us_per_step"] = raw;
  state.counters["ours_us_per_step"] = ours;
  state.counters["ratio"] = ours / raw;
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
