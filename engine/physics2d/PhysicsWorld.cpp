#include "engine/physics2d/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics2d/AreaEffector2D.h"
#include "engine/physics2d/BuoyancyEffector2D.h"
#include "engine/physics2d/Collider2D.h"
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

float ZAngle(const Quat& q) {
  if (std::fabs(q.x) < 1e-7f && std::fabs(q.y) < 1e-7f) return 2.0f * std::atan2(q.z, q.w);
  Vec3 r = q * Vec3{1, 0, 0};
  return std::atan2(r.y, r.x);
}

namespace {

class TransformRelay final : public TransformObserver {
 public:
  void OnTransformChange(Transform& t, Change what) override {
    if (PhysicsWorld* w = PhysicsWorld::Peek()) w->onTransformChange(t, what);
  }
};

template <class T>
void NullOut(std::vector<T*>& list, T* item) {
  for (auto& e : list)
    if (e == item) e = nullptr;
}

// ---- buoyancy geometry ----

// Part of a fixture's shape below the horizontal line y = level (world).
bool SubmergedPart(const b2Fixture* f, float level, float& area, b2Vec2& centroid) {
  const b2Transform& xf = f->GetBody()->GetTransform();
  const b2Shape* shape = f->GetShape();
  if (shape->GetType() == b2Shape::e_circle) {
    auto* c = static_cast<const b2CircleShape*>(shape);
    b2Vec2 p = b2Mul(xf, c->m_p);
    float r = c->m_radius;
    float h = level - p.y;  // line height relative to the centre
    if (h <= -r) return false;
    if (h >= r) {
      area = b2_pi * r * r;
      centroid = p;
      return true;
    }
    float s = std::sqrt(r * r - h * h);
    area = r * r * (b2_pi - std::acos(h / r)) + h * s;
    if (area <= 0) return false;
    float cy = -(2.0f / 3.0f) * s * s * s / area;
    centroid.Set(p.x, p.y + cy);
    return true;
  }
  if (shape->GetType() != b2Shape::e_polygon) return false;
  auto* poly = static_cast<const b2PolygonShape*>(shape);
  b2Vec2 in[b2_maxPolygonVertices];
  b2Vec2 out[2 * b2_maxPolygonVertices];
  int n = poly->m_count, m = 0;
  for (int i = 0; i < n; ++i) in[i] = b2Mul(xf, poly->m_vertices[i]);
  for (int i = 0; i < n; ++i) {
    const b2Vec2& a = in[i];
    const b2Vec2& b = in[(i + 1) % n];
    bool ia = a.y <= level, ib = b.y <= level;
    if (ia) out[m++] = a;
    if (ia != ib) {
      float t = (level - a.y) / (b.y - a.y);
      out[m++] = a + t * (b - a);
    }
  }
  if (m < 3) return false;
  float a2 = 0;
  b2Vec2 c(0, 0);
  const b2Vec2& o = out[0];
  for (int i = 1; i + 1 < m; ++i) {
    b2Vec2 e1 = out[i] - o, e2 = out[i + 1] - o;
    float t = b2Cross(e1, e2);
    a2 += t;
    c += t * (o + out[i] + out[i + 1]);
  }
  if (std::fabs(a2) < 1e-9f) return false;
  area = std::fabs(a2) * 0.5f;
  centroid = (1.0f / (3.0f * a2)) * c;
  return true;
}

}  // namespace

TransformObserver& PhysicsWorld::Observer() {
  static TransformRelay relay;
  return relay;
}

PhysicsWorld& PhysicsWorld::Get() {
  if (!instance_) instance_ = std::make_unique<PhysicsWorld>();
  return *instance_;
}

void PhysicsWorld::Shutdown() { instance_.reset(); }

PhysicsWorld::PhysicsWorld() {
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

// ---- registration ----

void PhysicsWorld::addBody(Rigidbody2D* rb) {
  rb->order_ = nextOrder_++;
  int depth = 0;
  for (GameObject* g = rb->gameObject().parent(); g; g = g->parent()) ++depth;
  rb->depth_ = depth;
  auto it = std::upper_bound(bodies_.begin(), bodies_.end(), rb, [](const Rigidbody2D* a, const Rigidbody2D* b) {
    return a->depth_ != b->depth_ ? a->depth_ < b->depth_ : a->order_ < b->order_;
  });
  bodies_.insert(it, rb);
}

void PhysicsWorld::removeBody(Rigidbody2D* rb) {
  auto it = std::find(bodies_.begin(), bodies_.end(), rb);
  if (it != bodies_.end()) bodies_.erase(it);
  forget(rb);
}

void PhysicsWorld::sortBodies() {
  for (Rigidbody2D* rb : bodies_) {
    int depth = 0;
    for (GameObject* g = rb->gameObject().parent(); g; g = g->parent()) ++depth;
    rb->depth_ = depth;
  }
  std::stable_sort(bodies_.begin(), bodies_.end(), [](const Rigidbody2D* a, const Rigidbody2D* b) {
    return a->depth_ != b->depth_ ? a->depth_ < b->depth_ : a->order_ < b->order_;
  });
  bodiesSorted_ = true;
}

void PhysicsWorld::queueAttach(Collider2D* c) {
  if (c->queued_) return;
  c->queued_ = true;
  attachQueue_.push_back(c);
}

void PhysicsWorld::unqueueAttach(Collider2D* c) {
  if (!c->queued_) return;
  c->queued_ = false;
  NullOut(attachQueue_, c);
}

void PhysicsWorld::queueJoint(Joint2D* j) {
  if (j->queued_) return;
  j->queued_ = true;
  jointQueue_.push_back(j);
}

void PhysicsWorld::unqueueJoint(Joint2D* j) {
  if (!j->queued_) return;
  j->queued_ = false;
  NullOut(jointQueue_, j);
}

void PhysicsWorld::watchJoint(Joint2D* j) {
  if (j->watchSlot_ >= 0) return;
  j->watchSlot_ = static_cast<int32_t>(watchedJoints_.size());
  watchedJoints_.push_back(j);
}

void PhysicsWorld::unwatchJoint(Joint2D* j) {
  if (j->watchSlot_ < 0) return;
  size_t i = static_cast<size_t>(j->watchSlot_);
  watchedJoints_.erase(watchedJoints_.begin() + static_cast<std::ptrdiff_t>(i));
  for (size_t k = i; k < watchedJoints_.size(); ++k) watchedJoints_[k]->watchSlot_ = static_cast<int32_t>(k);
  j->watchSlot_ = -1;
}

void PhysicsWorld::addEffector(Effector2D* e) {
  if (e->slot_ >= 0) return;
  e->slot_ = static_cast<int32_t>(effectors_.size());
  effectors_.push_back(e);
}

void PhysicsWorld::removeEffector(Effector2D* e) {
  if (e->slot_ < 0) return;
  effectors_.erase(effectors_.begin() + e->slot_);
  for (size_t k = 0; k < effectors_.size(); ++k) effectors_[k]->slot_ = static_cast<int32_t>(k);
  e->slot_ = -1;
}

void PhysicsWorld::queueBodyPose(Rigidbody2D* rb) {
  if (rb->posePending_) return;
  rb->posePending_ = true;
  bodyPoses_.push_back(rb);
}

void PhysicsWorld::queueColliderPose(Collider2D* c) {
  if (c->posePending_) return;
  c->posePending_ = true;
  colliderPoses_.push_back(c);
}

void PhysicsWorld::queueMove(Rigidbody2D* rb) {
  for (Rigidbody2D* m : moves_)
    if (m == rb) return;
  moves_.push_back(rb);
}

void PhysicsWorld::markMassDirty(Rigidbody2D* rb) {
  if (rb->massDirty_) return;
  rb->massDirty_ = true;
  massDirty_.push_back(rb);
}

void PhysicsWorld::forget(Collider2D* c) {
  unqueueAttach(c);
  if (c->posePending_) {
    c->posePending_ = false;
    NullOut(colliderPoses_, c);
  }
}

void PhysicsWorld::forget(Rigidbody2D* rb) {
  if (rb->posePending_) {
    rb->posePending_ = false;
    NullOut(bodyPoses_, rb);
  }
  if (rb->massDirty_) {
    rb->massDirty_ = false;
    NullOut(massDirty_, rb);
  }
  NullOut(moves_, rb);
  rb->movePending_ = rb->moveRotPending_ = false;
}

void PhysicsWorld::RefilterAll() {
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
}

// ---- scene changes ----

void PhysicsWorld::onTransformChange(Transform& t, TransformObserver::Change what) {
  if (writing_) return;
  using Change = TransformObserver::Change;
  GameObject& go = t.gameObject();
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& comp = go.componentAt(i);
    if (auto* rb = GameObject::As<Rigidbody2D>(&comp)) {
      if (!rb->body_) continue;
      if (what != Change::Layer) queueBodyPose(rb);
      if (what == Change::Parent) bodiesSorted_ = false;
    } else if (auto* c = GameObject::As<Collider2D>(&comp)) {
      if (!c->b2body_ && !c->queued_) continue;
      switch (what) {
        case Change::Pose:
          if (c->b2body_) queueColliderPose(c);
          break;
        case Change::Parent:
          c->markShapeDirty();  // its body may be another one now
          break;
        case Change::Layer:
          c->applyFilterAndEffector();
          break;
      }
    } else if (auto* j = GameObject::As<Joint2D>(&comp)) {
      if (what == Change::Parent) j->markDirty();
    }
  }
}

void PhysicsWorld::Flush() {
  if (world_->IsLocked()) return;
  for (size_t i = 0; i < bodyPoses_.size(); ++i) {
    Rigidbody2D* rb = bodyPoses_[i];
    if (!rb) continue;
    rb->posePending_ = false;
    rb->teleportToTransform();
  }
  bodyPoses_.clear();
  for (size_t i = 0; i < colliderPoses_.size(); ++i) {
    Collider2D* c = colliderPoses_[i];
    if (!c) continue;
    c->posePending_ = false;
    c->poseChanged();
  }
  colliderPoses_.clear();
  for (size_t i = 0; i < attachQueue_.size(); ++i) {
    Collider2D* c = attachQueue_[i];
    if (!c) continue;
    c->queued_ = false;
    c->attach();
  }
  attachQueue_.clear();
  for (size_t i = 0; i < massDirty_.size(); ++i) {
    Rigidbody2D* rb = massDirty_[i];
    if (!rb) continue;
    rb->massDirty_ = false;
    rb->refreshMass();
  }
  massDirty_.clear();
  if (!jointQueue_.empty()) {
    size_t keep = 0;
    for (size_t i = 0; i < jointQueue_.size(); ++i) {
      Joint2D* j = jointQueue_[i];
      if (!j) continue;
      if (j->tryCreate()) j->queued_ = false;
      else jointQueue_[keep++] = j;
    }
    jointQueue_.resize(keep);
  }
}

// ---- static shapes by x ----

const PhysicsWorld::StaticShapes& PhysicsWorld::staticShapes(uint32_t mask) {
  if (shapesBuiltAt_ == shapeRevision_ && staticShapes_.mask == mask) return staticShapes_;
  StaticShapes& idx = staticShapes_;
  idx.shapes.clear();
  idx.items.clear();
  idx.cellStart.clear();
  idx.mask = mask;
  idx.movingLayers = 0;
  const float margin = b2_aabbExtension;
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      Collider2D* c = ColliderOf(f);
      if (!c) continue;  // never reported by a query
      if (b->GetType() != b2_staticBody) {
        idx.movingLayers |= 1u << c->layer();
        continue;
      }
      if (!b->IsEnabled() || !((mask >> c->layer()) & 1u)) continue;
      for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) {
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, b->GetTransform(), i);
        box.lowerBound -= b2Vec2(margin, margin);
        box.upperBound += b2Vec2(margin, margin);
        idx.shapes.push_back({f, i, box});
      }
    }
  }
  if (!idx.shapes.empty()) {
    idx.minX = idx.shapes[0].box.lowerBound.x;
    idx.maxX = idx.shapes[0].box.upperBound.x;
    for (const StaticShape& sh : idx.shapes) {
      idx.minX = std::min(idx.minX, sh.box.lowerBound.x);
      idx.maxX = std::max(idx.maxX, sh.box.upperBound.x);
    }
    // About one cell per shape; fewer when wide shapes would fill too many.
    size_t cells = std::clamp<size_t>(idx.shapes.size(), 1, 4096);
    // The same mapping as forEachAt, so a range [lo, hi] lands in every cell
    // that any x inside it maps to.
    auto cellOf = [&](float x) { return std::min(cells - 1, static_cast<size_t>((x - idx.minX) / idx.cellWidth)); };
    for (;;) {
      idx.cellWidth = (idx.maxX - idx.minX) / static_cast<float>(cells);
      if (!(idx.cellWidth > 0) || !std::isfinite(idx.cellWidth)) {
        cells = 1;
        idx.cellWidth = 1;
      }
      idx.cellStart.assign(cells + 1, 0);
      size_t total = 0;
      for (const StaticShape& sh : idx.shapes)
        for (size_t k = cellOf(sh.box.lowerBound.x), e = cellOf(sh.box.upperBound.x); k <= e; ++k) {
          ++idx.cellStart[k + 1];
          ++total;
        }
      if (cells == 1 || total <= 8 * idx.shapes.size() + cells) break;
      cells /= 2;
    }
    for (size_t k = 0; k < cells; ++k) idx.cellStart[k + 1] += idx.cellStart[k];
    idx.items.resize(idx.cellStart[cells]);
    std::vector<uint32_t> fill(idx.cellStart.begin(), idx.cellStart.end() - 1);
    for (uint32_t n = 0; n < idx.shapes.size(); ++n) {
      const StaticShape& sh = idx.shapes[n];
      for (size_t k = cellOf(sh.box.lowerBound.x), e = cellOf(sh.box.upperBound.x); k <= e; ++k) idx.items[fill[k]++] = n;
    }
  }
  shapesBuiltAt_ = shapeRevision_;
  return idx;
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
  world_->Step(dt, s.velocityIterations, s.positionIterations);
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

void PhysicsWorld::applyEffectors(float dt) {
  if (effectors_.empty()) return;
  const b2Vec2 gravity = world_->GetGravity();
  for (size_t ei = 0; ei < effectors_.size(); ++ei) {
    Effector2D* e = effectors_[ei];
    Effector2D::Kind kind = e->kind();
    if (kind == Effector2D::Kind::Platform) {
      static_cast<PlatformEffector2D*>(e)->refreshStepValues();
      continue;
    }
    uint64_t stamp = (steps_ + 1) * 65536u + ei + 1;
    GameObject& go = e->gameObject();
    auto* area = kind == Effector2D::Kind::Area ? static_cast<AreaEffector2D*>(e) : nullptr;
    auto* fluid = kind == Effector2D::Kind::Buoyancy ? static_cast<BuoyancyEffector2D*>(e) : nullptr;
    b2Vec2 areaDir(0, 0), flowDir(0, 0);
    float level = 0;
    if (area) {
      float ang = area->forceAngle * kDeg2Rad;
      if (!area->useGlobalAngle) ang += ZAngle(e->transform().rotation());
      areaDir.Set(std::cos(ang), std::sin(ang));
    } else {
      level = fluid->worldSurfaceLevel();
      float ang = fluid->flowAngle * kDeg2Rad;
      flowDir.Set(std::cos(ang), std::sin(ang));
    }
    for (size_t ci = 0; ci < go.componentCount(); ++ci) {
      auto* c = GameObject::As<Collider2D>(&go.componentAt(ci));
      if (!c || c->effector_ != e || !c->b2body_) continue;
      bool dedupe = c->fixtures_.size() > 1;
      scratchFixtures_.clear();
      for (b2ContactEdge* edge = c->b2body_->GetContactList(); edge; edge = edge->next) {
        b2Contact* k = edge->contact;
        if (!k->IsTouching()) continue;
        b2Fixture* fa = k->GetFixtureA();
        b2Fixture* fb = k->GetFixtureB();
        b2Fixture* other;
        if (ColliderOf(fa) == c) other = fb;
        else if (ColliderOf(fb) == c) other = fa;
        else continue;
        if (other->IsSensor()) continue;
        b2Body* ob = other->GetBody();
        if (ob->GetType() != b2_dynamicBody || !ob->IsAwake()) continue;
        Collider2D* oc = ColliderOf(other);
        if (!oc || !e->affectsLayer(c->layer_, oc->layer_)) continue;
        if (dedupe) {
          if (std::find(scratchFixtures_.begin(), scratchFixtures_.end(), other) != scratchFixtures_.end()) continue;
          scratchFixtures_.push_back(other);
        }
        if (area) {
          if (oc->effectorStamp_ != stamp) {
            oc->effectorStamp_ = stamp;
            float mag = area->forceMagnitude;
            if (area->forceVariation != 0) mag += area->forceVariation * nextRandom();
            b2Vec2 f = mag * areaDir;
            if (area->forceTarget == EffectorForceTarget2D::Collider) ob->ApplyForce(f, ToB2(oc->worldCentroid()), false);
            else ob->ApplyForceToCenter(f, false);
          }
          auto* rb = reinterpret_cast<Rigidbody2D*>(ob->GetUserData().pointer);
          if (rb && rb->dragStamp_ != stamp) {
            rb->dragStamp_ = stamp;
            if (area->drag > 0) ob->SetLinearVelocity((1.0f / (1.0f + dt * area->drag)) * ob->GetLinearVelocity());
            if (area->angularDrag > 0)
              ob->SetAngularVelocity(ob->GetAngularVelocity() / (1.0f + dt * area->angularDrag));
          }
        } else {
          float subArea;
          b2Vec2 centroid;
          if (!SubmergedPart(other, level, subArea, centroid)) continue;
          ob->ApplyForce(-fluid->density * subArea * gravity, centroid, false);
          b2Vec2 v = ob->GetLinearVelocityFromWorldPoint(centroid);
          ob->ApplyForce(-fluid->linearDrag * subArea * v, centroid, false);
          float m = ob->GetMass();
          if (m > 0) {
            b2Vec2 lc = ob->GetLocalCenter();
            float ic = ob->GetInertia() - m * b2Dot(lc, lc);
            ob->ApplyTorque(-fluid->angularDrag * subArea * (ic / m) * ob->GetAngularVelocity(), false);
          }
          if (fluid->flowMagnitude != 0) ob->ApplyForce(fluid->flowMagnitude * subArea * flowDir, centroid, false);
        }
      }
    }
  }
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

// ---- contacts ----

bool PhysicsWorld::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
  Collider2D* a = ColliderOf(fa);
  Collider2D* b = ColliderOf(fb);
  if (!a || !b) return true;
  if (a->usedByEffector_ && a->effector_ && a->effector_->useColliderMask_)
    return (a->effector_->colliderMask_ >> b->layer_) & 1u;
  if (b->usedByEffector_ && b->effector_ && b->effector_->useColliderMask_)
    return (b->effector_->colliderMask_ >> a->layer_) & 1u;
  return (PhysicsSettings::Get().matrix[a->layer_] >> b->layer_) & 1u;
}

PhysicsWorld::Pair* PhysicsWorld::findPair(Collider2D* a, Collider2D* b, bool create) {
  uint64_t ia = a->instanceId(), ib = b->instanceId();
  PairKey key{std::min(ia, ib), std::max(ia, ib)};
  auto it = pairIndex_.find(key);
  if (it != pairIndex_.end()) return &pairs_[it->second];
  if (!create) return nullptr;
  uint32_t index;
  if (!freePairs_.empty()) {
    index = freePairs_.back();
    freePairs_.pop_back();
  } else {
    index = static_cast<uint32_t>(pairs_.size());
    pairs_.emplace_back();
  }
  Pair& p = pairs_[index];
  if (ia > ib) std::swap(a, b);
  p.key = key;
  p.a = a;
  p.b = b;
  p.refA.reset(a);
  p.refB.reset(b);
  p.contacts.clear();
  p.touching = false;
  p.beganInStep = false;
  p.live = true;
  pairIndex_.emplace(key, index);
  return &p;
}

void PhysicsWorld::releasePair(uint32_t index) {
  Pair& p = pairs_[index];
  pairIndex_.erase(p.key);
  p.live = false;
  p.refA.reset();
  p.refB.reset();
  freePairs_.push_back(index);
}

namespace {
b2Vec2 PointVelocity(const b2Body* b, const b2Vec2& p) { return b->GetLinearVelocityFromWorldPoint(p); }
}  // namespace

void PhysicsWorld::BeginContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* ca = ColliderOf(fa);
  Collider2D* cb = ColliderOf(fb);
  if (!ca || !cb) return;
  Pair* p = findPair(ca, cb, true);
  p->trigger = fa->IsSensor() || fb->IsSensor();
  bool first = p->contacts.empty();
  p->contacts.push_back(contact);
  p->beganInStep = true;
  if (first && !p->touching && !p->trigger) {
    // Velocities are still those before the impact is solved.
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    b2Vec2 pt = contact->GetManifold()->pointCount > 0 ? wm.points[0] : fa->GetBody()->GetWorldCenter();
    const b2Body* ba = p->a == ca ? fa->GetBody() : fb->GetBody();
    const b2Body* bb = p->a == ca ? fb->GetBody() : fa->GetBody();
    p->enterVelocity = FromB2(PointVelocity(ba, pt) - PointVelocity(bb, pt));
  }
}

void PhysicsWorld::EndContact(b2Contact* contact) {
  for (size_t i = 0; i < disabledContacts_.size(); ++i)
    if (disabledContacts_[i] == contact) {
      disabledContacts_[i] = disabledContacts_.back();
      disabledContacts_.pop_back();
      break;
    }
  Collider2D* ca = ColliderOf(contact->GetFixtureA());
  Collider2D* cb = ColliderOf(contact->GetFixtureB());
  if (!ca || !cb) return;
  Pair* p = findPair(ca, cb, false);
  if (!p) return;
  auto it = std::find(p->contacts.begin(), p->contacts.end(), contact);
  if (it != p->contacts.end()) p->contacts.erase(it);
}

void PhysicsWorld::PreSolve(b2Contact* contact, const b2Manifold*) {
  Collider2D* ca = ColliderOf(contact->GetFixtureA());
  Collider2D* cb = ColliderOf(contact->GetFixtureB());
  if (!ca || !cb) return;
  for (int side = 0; side < 2; ++side) {
    Collider2D* plat = side == 0 ? ca : cb;
    Collider2D* other = side == 0 ? cb : ca;
    if (!plat->usedByEffector_ || !plat->effector_ || plat->effector_->kind() != Effector2D::Kind::Platform) continue;
    auto* pe = static_cast<PlatformEffector2D*>(plat->effector_);
    if (!pe->useOneWay() || !pe->affectsLayer(plat->layer_, other->layer_)) continue;
    if (std::find(disabledContacts_.begin(), disabledContacts_.end(), contact) != disabledContacts_.end()) {
      contact->SetEnabled(false);
      return;
    }
    // The contact normal (from A to B) without the contact points.
    const b2Manifold* m = contact->GetManifold();
    const b2Body* ba = contact->GetFixtureA()->GetBody();
    const b2Body* bb = contact->GetFixtureB()->GetBody();
    b2Vec2 nb;
    switch (m->type) {
      case b2Manifold::e_circles:
        nb = b2Mul(bb->GetTransform(), m->points[0].localPoint) - b2Mul(ba->GetTransform(), m->localPoint);
        if (nb.Normalize() < b2_epsilon) nb.Set(1, 0);
        break;
      case b2Manifold::e_faceA: nb = b2Mul(ba->GetTransform().q, m->localNormal); break;
      default: nb = -b2Mul(bb->GetTransform().q, m->localNormal); break;
    }
    Vec2 n = FromB2(nb);
    if (side == 1) n = -n;  // from the platform towards the other collider
    if (Vec2::Dot(n, pe->stepUp) < pe->stepCosHalfArc + 1e-4f) {
      contact->SetEnabled(false);
      disabledContacts_.push_back(contact);
      return;
    }
  }
}

void PhysicsWorld::SayGoodbye(b2Joint* joint) {
  auto* j = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer);
  if (!j) return;
  j->joint_ = nullptr;
  unwatchJoint(j);
  if (!j->broken_ && j->isActiveAndEnabled()) queueJoint(j);
}

// ---- callbacks ----

// Kept per collider until a component, an object or a parent changes (all
// move the hierarchy version) or the collider moves to another body.
bool PhysicsWorld::HasListeners(Collider2D* c, uint32_t hook) {
  const uint64_t version = GameObject::hierarchyVersion();
  if (c->listenersAt_ != version || c->listenersBody_ != c->body_) {
    uint32_t hooks = 0;
    auto collect = [&hooks](GameObject& g) {
      for (size_t i = 0; i < g.componentCount(); ++i) {
        const ComponentType& t = g.componentAt(i).type();
        if (t.has(HookCollision)) hooks |= HookCollision;
        if (t.has(HookTrigger)) hooks |= HookTrigger;
      }
    };
    GameObject& g = c->gameObject();
    collect(g);
    Rigidbody2D* rb = c->body_;
    if (rb && &rb->gameObject() != &g) collect(rb->gameObject());
    c->listenerHooks_ = hooks;
    c->listenersAt_ = version;
    c->listenersBody_ = rb;
  }
  return (c->listenerHooks_ & hook) != 0;
}

void PhysicsWorld::fillCollision(const Pair& p, Collision2D& out, bool entering) const {
  out.collider_ = p.b;
  out.otherCollider_ = p.a;
  out.rigidbody_ = p.b->body_;
  out.otherRigidbody_ = p.a->body_;
  out.contactCount_ = 0;
  b2Vec2 firstPoint(0, 0);
  for (b2Contact* k : p.contacts) {
    if (!k->IsEnabled()) continue;
    const b2Manifold* m = k->GetManifold();
    b2WorldManifold wm;
    k->GetWorldManifold(&wm);
    // Box2D's normal runs from fixture A to B; ours from the other (b) to the receiver (a).
    b2Vec2 n = ColliderOf(k->GetFixtureA()) == p.a ? -wm.normal : wm.normal;
    for (int i = 0; i < m->pointCount && out.contactCount_ < Collision2D::kMaxContacts; ++i) {
      ContactPoint2D& cp = out.contacts_[out.contactCount_++];
      cp.point = FromB2(wm.points[i]);
      cp.normal = FromB2(n);
      cp.separation = wm.separations[i];
      cp.normalImpulse = m->points[i].normalImpulse;
      cp.tangentImpulse = m->points[i].tangentImpulse;
      if (out.contactCount_ == 1) firstPoint = wm.points[i];
    }
  }
  if (entering) {
    out.relativeVelocity_ = p.enterVelocity;
  } else {
    b2Body* ba = p.a->b2body_;
    b2Body* bb = p.b->b2body_;
    b2Vec2 va = ba ? PointVelocity(ba, firstPoint) : b2Vec2(0, 0);
    b2Vec2 vb = bb ? PointVelocity(bb, firstPoint) : b2Vec2(0, 0);
    out.relativeVelocity_ = FromB2(va - vb);
  }
}

void PhysicsWorld::collectEvents() {
  events_.clear();
  for (uint32_t i = 0; i < pairs_.size(); ++i) {
    Pair& p = pairs_[i];
    if (!p.live) continue;
    bool alive = p.refA && p.refB;
    bool now = false;
    if (alive)
      for (b2Contact* k : p.contacts)
        if (p.trigger || k->IsEnabled()) {
          now = true;
          break;
        }
    Event::Kind kinds[2];
    int count = 0;
    if (now && !p.touching) {
      kinds[count++] = Event::Enter;
    } else if (now) {
      const b2Body* ba = p.a->b2body_;
      const b2Body* bb = p.b->b2body_;
      if ((ba && ba->IsAwake()) || (bb && bb->IsAwake())) kinds[count++] = Event::Stay;
    } else if (p.touching) {
      kinds[count++] = Event::Exit;
    } else if (alive && p.trigger && p.beganInStep) {
      kinds[count++] = Event::Enter;  // went in and out within one step
      kinds[count++] = Event::Exit;
    }
    bool wasTouching = p.touching;
    p.touching = now;
    p.beganInStep = false;
    if (count > 0 && alive) {
      uint32_t hook = p.trigger ? HookTrigger : HookCollision;
      if (HasListeners(p.a, hook) || HasListeners(p.b, hook)) {
        for (int k = 0; k < count; ++k) {
          events_.emplace_back();
          Event& e = events_.back();
          e.kind = kinds[k];
          e.trigger = p.trigger;
          e.a = p.refA;
          e.b = p.refB;
          if (!p.trigger) fillCollision(p, e.collision, kinds[k] == Event::Enter && !wasTouching);
        }
      }
    }
    if (p.contacts.empty() && !p.touching) releasePair(i);
  }
}

void PhysicsWorld::Deliver(Collider2D* receiver, const Event& e, bool mirrored) {
  uint32_t hook = e.trigger ? HookTrigger : HookCollision;
  Collision2D collision;
  if (!e.trigger) collision = mirrored ? e.collision.Mirrored() : e.collision;
  const Ref<Collider2D>& mine = mirrored ? e.b : e.a;
  const Ref<Collider2D>& theirs = mirrored ? e.a : e.b;
  GameObject* first = &receiver->gameObject();
  Rigidbody2D* rb = receiver->attachedRigidbody();
  Ref<GameObject> second(rb && &rb->gameObject() != first ? &rb->gameObject() : nullptr);
  Ref<GameObject> targets[2] = {Ref<GameObject>(first), second};
  for (const Ref<GameObject>& target : targets) {
    for (size_t i = 0; target && i < target->componentCount(); ++i) {
      if (!mine || !theirs) return;
      Component& c = target->componentAt(i);
      if (!c.type().has(static_cast<Hook>(hook)) || !c.isActiveAndEnabled()) continue;
      try {
        if (e.trigger) {
          Collider2D& other = *theirs.get();
          switch (e.kind) {
            case Event::Enter: c.OnTriggerEnter2D(other); break;
            case Event::Stay: c.OnTriggerStay2D(other); break;
            case Event::Exit: c.OnTriggerExit2D(other); break;
          }
        } else {
          switch (e.kind) {
            case Event::Enter: c.OnCollisionEnter2D(collision); break;
            case Event::Stay: c.OnCollisionStay2D(collision); break;
            case Event::Exit: c.OnCollisionExit2D(collision); break;
          }
        }
      } catch (const std::exception& ex) {
        Log::Error(c.type().name() + " contact callback failed: " + ex.what());
      }
    }
  }
}

void PhysicsWorld::dispatchEvents() {
  for (size_t i = 0; i < events_.size(); ++i) {
    Event e = events_[i];
    if (Collider2D* a = e.a.get(); a && e.b) Deliver(a, e, false);
    if (Collider2D* b = e.b.get(); b && e.a) Deliver(b, e, true);
  }
  events_.clear();
}

// ---- Collision2D ----

GameObject* Collision2D::gameObject() const { return collider_ ? &collider_->gameObject() : nullptr; }
Transform* Collision2D::transform() const { return collider_ ? &collider_->transform() : nullptr; }

Collision2D Collision2D::Mirrored() const {
  Collision2D m = *this;
  std::swap(m.collider_, m.otherCollider_);
  std::swap(m.rigidbody_, m.otherRigidbody_);
  m.relativeVelocity_ = -relativeVelocity_;
  for (int i = 0; i < contactCount_; ++i) m.contacts_[i].normal = -contacts_[i].normal;
  return m;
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
