// The effectors: their settings, and the area and buoyancy forces the world
// applies to the bodies touching them before each step.
#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/AreaEffector2D.h"
#include "engine/physics2d/BuoyancyEffector2D.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Effector2D)
ENGINE_REGISTER_COMPONENT(PlatformEffector2D)
ENGINE_REGISTER_COMPONENT(AreaEffector2D)
ENGINE_REGISTER_COMPONENT(BuoyancyEffector2D)

void Effector2D::OnEnable() {
  // applyEffectors refreshes the cached platform values before each step. Computing them here as
  // well means they already match the transform when the world learns of the effector and the
  // colliders are refreshed.
  if (kind() == Kind::Platform) static_cast<PlatformEffector2D*>(this)->refreshStepValues();
  PhysicsWorld::Get().addEffector(this);
  refreshColliders();
}

// Undoes OnEnable. The world is peeked at rather than requested, because it may already be gone
// during teardown.
void Effector2D::OnDisable() {
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->removeEffector(this);
  refreshColliders();
}

// Walks the components of this object only, not its children, and touches just the colliders that
// opted in. An edge collider has its shape marked for rebuilding; other colliders only get their
// filter and effector link applied again.
void Effector2D::refreshColliders() {
  if (!PhysicsWorld::Peek()) return;
  GameObject& go = gameObject();
  for (size_t i = 0; i < go.componentCount(); ++i) {
    auto* c = GameObject::As<Collider2D>(&go.componentAt(i));
    if (!c || !c->usedByEffector()) continue;
    // Edges are built for the side a one-way platform faces.
    if (GameObject::As<EdgeCollider2D>(c)) c->markShapeDirty();
    else c->applyFilterAndEffector();
  }
}

// With the own mask on, myLayer plays no part. Mask 0x5, for example, accepts layers 0 and 2. Both
// layers must lie in 0..31, since they are used as a shift count and an array index.
bool Effector2D::affectsLayer(int myLayer, int layer) const {
  if (useColliderMask_) return (colliderMask_ >> layer) & 1u;
  return (PhysicsSettings::Get().matrix[myLayer] >> layer) & 1u;
}

void Effector2D::setUseColliderMask(bool v) {
  useColliderMask_ = v;
  refreshColliders();
  // Pairs that already exist were filtered under the old rule, so the whole world is filtered
  // again.
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->RefilterAll();
}

void Effector2D::setColliderMask(uint32_t m) {
  colliderMask_ = m;
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->RefilterAll();
}

void Effector2D::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("useColliderMask", useColliderMask_);
  f.field("colliderMask", colliderMask_);
}

// ---- platform ----

void PlatformEffector2D::setUseOneWay(bool v) {
  // Leaving early on an unchanged value spares the colliders a needless refresh.
  if (useOneWay_ == v) return;
  useOneWay_ = v;
  refreshColliders();
}

void PlatformEffector2D::setSurfaceArc(float degrees) {
  // The arc is held to 0..360 degrees, and fmax turns a NaN into 0. The cached cosine has to
  // follow before the colliders are refreshed, or they would be set up against the old arc.
  surfaceArc_ = std::fmin(std::fmax(degrees, 0.0f), 360.0f);
  refreshStepValues();
  refreshColliders();
}

void PlatformEffector2D::setRotationalOffset(float degrees) {
  rotationalOffset_ = degrees;
  refreshStepValues();
  refreshColliders();
}

// Turns the vector (0, 1) counterclockwise by the object's Z rotation plus the offset. A total of
// 90 degrees gives (-1, 0), so up then points left.
Vec2 PlatformEffector2D::worldUp() const {
  float a = ZAngle(transform().rotation()) + rotationalOffset_ * kDeg2Rad;
  return {-std::sin(a), std::cos(a)};
}

void PlatformEffector2D::refreshStepValues() {
  stepUp = worldUp();
  // A unit direction lies within the arc when its dot product with stepUp is at least this value.
  // An arc of 180 degrees gives cos 90 = 0, the upper half plane; 360 gives -1, which takes in
  // every direction.
  stepCosHalfArc = std::cos(0.5f * surfaceArc_ * kDeg2Rad);
}

void PlatformEffector2D::Reflect(Fields& f) {
  Effector2D::Reflect(f);
  f.field("useOneWay", useOneWay_);
  f.field("surfaceArc", surfaceArc_);
  f.field("rotationalOffset", rotationalOffset_);
}

// ---- area ----

void AreaEffector2D::Reflect(Fields& f) {
  Effector2D::Reflect(f);
  f.field("forceAngle", forceAngle);
  f.field("useGlobalAngle", useGlobalAngle);
  f.field("forceMagnitude", forceMagnitude);
  f.field("forceVariation", forceVariation);
  f.field("drag", drag);
  f.field("angularDrag", angularDrag);
  f.field("forceTarget", forceTarget);
}

// ---- buoyancy ----

float BuoyancyEffector2D::worldSurfaceLevel() const { return transform().TransformPoint(Vec3{0, surfaceLevel, 0}).y; }

void BuoyancyEffector2D::Reflect(Fields& f) {
  Effector2D::Reflect(f);
  f.field("surfaceLevel", surfaceLevel);
  f.field("density", density);
  f.field("linearDrag", linearDrag);
  f.field("angularDrag", angularDrag);
  f.field("flowAngle", flowAngle);
  f.field("flowMagnitude", flowMagnitude);
}

// ---- forces in a step ----

namespace {

// Part of a fixture's shape below the horizontal line y = level (world).
bool SubmergedPart(const b2Fixture* f, float level, float& area, b2Vec2& centroid) {
  const b2Transform& xf = f->GetBody()->GetTransform();
  const b2Shape* shape = f->GetShape();
  if (shape->GetType() == b2Shape::e_circle) {
    auto* c = static_cast<const b2CircleShape*>(shape);
    b2Vec2 p = b2Mul(xf, c->m_p);
    float r = c->m_radius;
    float h = level - p.y;  // line height relative to the centre
    // From here h runs between -r and r: at or below -r the circle is clear of the line, at or
    // above r it is wholly under it. This keeps both the square root and the acos argument in
    // range.
    if (h <= -r) return false;
    if (h >= r) {
      area = b2_pi * r * r;
      centroid = p;
      return true;
    }
    float s = std::sqrt(r * r - h * h);
    // Area of the circular segment under the line, with s as half the chord. For r = 1 and h = 0,
    // s is 1, the area is pi/2 = 1.571, and the centroid sits 0.667 / 1.571 = 0.424 below the
    // centre.
    area = r * r * (b2_pi - std::acos(h / r)) + h * s;
    if (area <= 0) return false;
    float cy = -(2.0f / 3.0f) * s * s * s / area;
    centroid.Set(p.x, p.y + cy);
    return true;
  }
  // Edges and chains enclose no area, so they never float.
  if (shape->GetType() != b2Shape::e_polygon) return false;
  auto* poly = static_cast<const b2PolygonShape*>(shape);
  b2Vec2 in[b2_maxPolygonVertices];
  // Each polygon edge can emit its start vertex and one crossing point, so twice the vertex limit
  // is enough room.
  b2Vec2 out[2 * b2_maxPolygonVertices];
  int n = poly->m_count, m = 0;
  for (int i = 0; i < n; ++i) in[i] = b2Mul(xf, poly->m_vertices[i]);
  // Clips the polygon against the half plane below the line, keeping the vertices in order. A
  // crossing is computed only when the ends lie on different sides, so b.y - a.y cannot be zero.
  // With a.y = 0, b.y = 2 and level 0.5, t is 0.25.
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
  // Splits the clipped polygon into a fan of triangles around its first point. a2 sums twice the
  // signed areas and c weights the corner sums by them. A unit square gives a2 = 2 and c = (3, 3),
  // hence area 1 and centroid (0.5, 0.5).
  float a2 = 0;
  b2Vec2 c(0, 0);
  const b2Vec2& o = out[0];
  for (int i = 1; i + 1 < m; ++i) {
    b2Vec2 e1 = out[i] - o, e2 = out[i + 1] - o;
    float t = b2Cross(e1, e2);
    a2 += t;
    c += t * (o + out[i] + out[i + 1]);
  }
  // A sliver with almost no area would make the centroid division blow up.
  if (std::fabs(a2) < 1e-9f) return false;
  area = std::fabs(a2) * 0.5f;
  centroid = (1.0f / (3.0f * a2)) * c;
  return true;
}

}  // namespace

void PhysicsWorld::applyEffectors(float dt) {
  if (effectors_.empty()) return;
  const b2Vec2 gravity = world_->GetGravity();
  for (size_t ei = 0; ei < effectors_.size(); ++ei) {
    Effector2D* e = effectors_[ei];
    Effector2D::Kind kind = e->kind();
    if (kind == Effector2D::Kind::Platform) {
      // Platforms push nothing here; they only need their direction brought up to date with the
      // transform.
      static_cast<PlatformEffector2D*>(e)->refreshStepValues();
      continue;
    }
    // A value unique to this effector in this step, as long as there are no more than 65536
    // effectors. At steps_ = 0 the first effector gets 65537 and the second 65538. Comparing it
    // with a stored stamp tells whether something was already handled, with nothing to clear
    // between steps.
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
      // When c has several fixtures, the same foreign fixture can touch more than one of them.
      // Without the list it would receive its buoyancy once per contact.
      bool dedupe = c->fixtures_.size() > 1;
      scratchFixtures_.clear();
      for (b2ContactEdge* edge = c->b2body_->GetContactList(); edge; edge = edge->next) {
        b2Contact* k = edge->contact;
        if (!k->IsTouching()) continue;
        b2Fixture* fa = k->GetFixtureA();
        b2Fixture* fb = k->GetFixtureB();
        b2Fixture* other;
        // The contact list belongs to the body, which may carry other colliders too, so contacts
        // that do not involve c are passed over.
        if (ColliderOf(fa) == c) other = fb;
        else if (ColliderOf(fb) == c) other = fa;
        else continue;
        if (other->IsSensor()) continue;
        b2Body* ob = other->GetBody();
        // Sleeping bodies are skipped and the forces below are applied with wake set to false, so
        // an effector does not keep a settled body awake.
        if (ob->GetType() != b2_dynamicBody || !ob->IsAwake()) continue;
        Collider2D* oc = ColliderOf(other);
        if (!oc || !e->affectsLayer(c->layer_, oc->layer_)) continue;
        if (dedupe) {
          if (std::find(scratchFixtures_.begin(), scratchFixtures_.end(), other) != scratchFixtures_.end()) continue;
          scratchFixtures_.push_back(other);
        }
        if (area) {
          // The push is given once per collider however many of its fixtures touch, so a body with
          // two colliders in the area is pushed twice.
          if (oc->effectorStamp_ != stamp) {
            oc->effectorStamp_ = stamp;
            float mag = area->forceMagnitude;
            if (area->forceVariation != 0) mag += area->forceVariation * nextRandom();
            b2Vec2 f = mag * areaDir;
            if (area->forceTarget == EffectorForceTarget2D::Collider) ob->ApplyForce(f, ToB2(oc->worldCentroid()), false);
            else ob->ApplyForceToCenter(f, false);
          }
          auto* rb = reinterpret_cast<Rigidbody2D*>(ob->GetUserData().pointer);
          // Drag is stamped on the body, not the collider, so several colliders do not damp it
          // repeatedly.
          if (rb && rb->dragStamp_ != stamp) {
            rb->dragStamp_ = stamp;
            // Dividing by 1 + dt * drag slows the body without ever reversing it, however large
            // the drag. With dt = 0.02 and drag 5 the velocity is scaled by 1 / 1.1 = 0.909.
            if (area->drag > 0) ob->SetLinearVelocity((1.0f / (1.0f + dt * area->drag)) * ob->GetLinearVelocity());
            if (area->angularDrag > 0)
              ob->SetAngularVelocity(ob->GetAngularVelocity() / (1.0f + dt * area->angularDrag));
          }
        } else {
          float subArea;
          b2Vec2 centroid;
          if (!SubmergedPart(other, level, subArea, centroid)) continue;
          // Weight of the displaced fluid, directed against gravity. Density 1, area 2 and gravity
          // (0, -10) give a lift of (0, 20). Acting at the submerged centroid, it also rights or
          // tips the body.
          ob->ApplyForce(-fluid->density * subArea * gravity, centroid, false);
          b2Vec2 v = ob->GetLinearVelocityFromWorldPoint(centroid);
          ob->ApplyForce(-fluid->linearDrag * subArea * v, centroid, false);
          float m = ob->GetMass();
          if (m > 0) {
            b2Vec2 lc = ob->GetLocalCenter();
            // Box2D reports inertia about the body origin; subtracting m * |lc|^2 moves it to the
            // centre of mass. Dividing by the mass then leaves a pure shape factor, which is why
            // massless bodies are excluded.
            float ic = ob->GetInertia() - m * b2Dot(lc, lc);
            ob->ApplyTorque(-fluid->angularDrag * subArea * (ic / m) * ob->GetAngularVelocity(), false);
          }
          if (fluid->flowMagnitude != 0) ob->ApplyForce(fluid->flowMagnitude * subArea * flowDir, centroid, false);
        }
      }
    }
  }
}

}  // namespace engine
