// The physics world's life and its step: settings, construction, the order
// of work in a step, scripted moves, resting kinematic bodies, transform
// write-back, joint breaks, and the engine system that drives it.
#include "engine/physics2d/PhysicsWorld.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/PhysicsLayers.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/physics2d/Register.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

std::unique_ptr<PhysicsWorld> PhysicsWorld::instance_;

PhysicsSettings& PhysicsSettings::Get() {
  static PhysicsSettings s;
  return s;
}

StepTiming& StepTiming::Get() {
  static StepTiming t;
  return t;
}

float ZAngle(const Quat& q) {
  if (std::fabs(q.x) < 1e-7f && std::fabs(q.y) < 1e-7f) return 2.0f * std::atan2(q.z, q.w);
  Vec3 r = q * Vec3{1, 0, 0};
  return std::atan2(r.y, r.x);
}

PhysicsWorld& PhysicsWorld::Get() {
  if (!instance_) instance_ = std::make_unique<PhysicsWorld>();
  return *instance_;
}

void PhysicsWorld::Shutdown() { instance_.reset(); }

PhysicsWorld::PhysicsWorld() {
  UseQuietTimers();
  world_ = std::make_unique<b2World>(ToB2(PhysicsSettings::Get().gravity));
  world_->SetContactListener(this);
  world_->SetContactFilter(this);
  world_->SetDestructionListener(this);
  b2BodyDef def;
  def.type = b2_staticBody;
  ground_ = world_->CreateBody(&def);
  pairs_.reserve(64);
  events_.reserve(32);
}

PhysicsWorld::~PhysicsWorld() {
  // Components that still point into the world forget it.
  for (Rigidbody2D* rb : bodies_) {
    rb->body_ = nullptr;
    rb->constraintJoint_ = nullptr;
  }
  world_->SetDestructionListener(nullptr);
  world_->SetContactListener(nullptr);
}

float PhysicsWorld::nextRandom() {
  // xorshift64*: the same sequence for the same world history.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  uint64_t r = rng_ * 0x2545F4914F6CDD1Dull;
  return static_cast<float>(static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0);
}

// ---- the step ----

void PhysicsWorld::Step(float dt) {
  if (stepping_) return;
  Flush();
  if (dt <= 0) return;
  const PhysicsSettings& s = PhysicsSettings::Get();
  world_->SetGravity(ToB2(s.gravity));
  applyMoves(dt);
  applyEffectors(dt);
  stepping_ = true;
  if (StepTiming& timing = StepTiming::Get(); timing.on) {
    const auto start = std::chrono::steady_clock::now();
    world_->Step(dt, s.velocityIterations, s.positionIterations);
    timing.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } else {
    world_->Step(dt, s.velocityIterations, s.positionIterations);
  }
  stepping_ = false;
  invDt_ = 1.0f / dt;
  ++steps_;
  restKinematics(dt);
  finishMoves();
  writeTransforms();
  checkJointBreaks();
  collectEvents();
  dispatchEvents();
}

void PhysicsWorld::applyMoves(float dt) {
  float inv = 1.0f / dt;
  for (Rigidbody2D* rb : moves_) {
    if (!rb || !rb->body_) continue;
    b2Body* b = rb->body_;
    b2Vec2 p = rb->movePending_ ? ToB2(rb->moveTarget_) : b->GetPosition();
    float a = rb->moveRotPending_ ? rb->moveRotTarget_ * kDeg2Rad : b->GetAngle();
    if (b->GetType() == b2_kinematicBody) {
      if (rb->movePending_) b->SetLinearVelocity(inv * (p - b->GetPosition()));
      if (rb->moveRotPending_) b->SetAngularVelocity((a - b->GetAngle()) * inv);
      b->SetAwake(true);
    } else {
      b->SetTransform(p, a);
      b->SetAwake(true);
      if (b->GetType() == b2_staticBody) touchShapes();
    }
  }
}

// Box2D lets an island sleep only once its joints are solved. A joint between
// two bodies that are not dynamic never is (neither can be moved), so such a
// chain, e.g. kinematic bodies held until something releases them, would stay
// awake and be solved every step for nothing. A kinematic body that has
// rested for Box2D's sleep time, with no dynamic body on its joints or
// touching it, sleeps as any resting body does; moves, velocities, type
// changes and dynamic bodies that reach it wake it as usual.
void PhysicsWorld::restKinematics(float dt) {
  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (!b || b->GetType() != b2_kinematicBody) continue;
    bool rests = world_->GetAllowSleeping() && b->IsAwake() && b->IsSleepingAllowed() &&
                 b->GetLinearVelocity() == b2Vec2(0, 0) && b->GetAngularVelocity() == 0;
    for (b2JointEdge* je = b->GetJointList(); rests && je; je = je->next)
      rests = je->other->GetType() != b2_dynamicBody;
    for (b2ContactEdge* ce = b->GetContactList(); rests && ce; ce = ce->next)
      rests = !(ce->contact->IsTouching() && ce->other->GetType() == b2_dynamicBody);
    if (!rests) {
      rb->kinematicRest_ = 0;
      continue;
    }
    rb->kinematicRest_ += dt;
    if (rb->kinematicRest_ >= b2_timeToSleep) {
      rb->kinematicRest_ = 0;
      b->SetAwake(false);
    }
  }
}

void PhysicsWorld::finishMoves() {
  for (Rigidbody2D* rb : moves_) {
    if (!rb || !rb->body_) continue;
    b2Body* b = rb->body_;
    if (b->GetType() == b2_kinematicBody) {
      // Land exactly on the target and stop there.
      b2Vec2 p = rb->movePending_ ? ToB2(rb->moveTarget_) : b->GetPosition();
      float a = rb->moveRotPending_ ? rb->moveRotTarget_ * kDeg2Rad : b->GetAngle();
      b->SetTransform(p, a);
      if (rb->movePending_) b->SetLinearVelocity(b2Vec2(0, 0));
      if (rb->moveRotPending_) b->SetAngularVelocity(0);
    }
    rb->movePending_ = rb->moveRotPending_ = false;
    rb->writePending_ = true;
  }
  moves_.clear();
}

void PhysicsWorld::writeTransforms() {
  if (!bodiesSorted_) sortBodies();
  writing_ = true;
  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (!b) continue;
    bool moving = b->GetType() != b2_staticBody && b->IsAwake() && b->IsEnabled();
    if (!moving && !rb->writePending_) continue;
    rb->writePending_ = false;
    rb->writeTransform();
  }
  writing_ = false;
}

void PhysicsWorld::checkJointBreaks() {
  if (watchedJoints_.empty()) return;
  broken_.clear();
  for (Joint2D* j : watchedJoints_) {
    if (!j->joint_ || j->broken_) continue;
    float force = j->joint_->GetReactionForce(invDt_).Length();
    float torque = std::fabs(j->joint_->GetReactionTorque(invDt_));
    if (force > j->breakForce() || torque > j->breakTorque()) broken_.push_back(j);
  }
  if (broken_.empty()) return;
  std::vector<Ref<Joint2D>> refs(broken_.begin(), broken_.end());
  for (Ref<Joint2D>& ref : refs) {
    Joint2D* j = ref.get();
    if (!j) continue;
    j->broken_ = true;
    j->destroyJoint();
    j->setEnabled(false);
    Ref<GameObject> owner(&j->gameObject());
    for (size_t i = 0; owner && ref && i < owner->componentCount(); ++i) {
      Component& c = owner->componentAt(i);
      if (!c.type().has(HookJointBreak)) continue;
      if (&c != j && !c.isActiveAndEnabled()) continue;
      try {
        c.OnJointBreak2D(*j);
      } catch (const std::exception& ex) {
        Log::Error(c.type().name() + ".OnJointBreak2D failed: " + ex.what());
      }
    }
    if (ref) Object::Destroy(ref.get());
  }
}

// ---- the system ----

namespace {
class PhysicsSystem final : public System {
 public:
  int order() const override { return -50; }
  void OnFixedStep(float dt) override {
    if (PhysicsWorld* w = PhysicsWorld::Peek()) w->Step(dt);
  }
  void OnReset() override {
    PhysicsWorld::Shutdown();
    PhysicsSettings::Reset();
  }
};
}  // namespace

void RegisterPhysicsSystem() {
  Runtime::RegisterSystem([] { return std::make_unique<PhysicsSystem>(); });
}

}  // namespace engine
