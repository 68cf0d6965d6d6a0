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

namespace engine {

ENGINE_REGISTER_COMPONENT(Effector2D)
ENGINE_REGISTER_COMPONENT(PlatformEffector2D)
ENGINE_REGISTER_COMPONENT(AreaEffector2D)
ENGINE_REGISTER_COMPONENT(BuoyancyEffector2D)

void Effector2D::OnEnable() {
  if (kind() == Kind::Platform) static_cast<PlatformEffector2D*>(this)->refreshStepValues();
  PhysicsWorld::Get().addEffector(this);
  refreshColliders();
}

void Effector2D::OnDisable() {
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->removeEffector(this);
  refreshColliders();
}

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

bool Effector2D::affectsLayer(int myLayer, int layer) const {
  if (useColliderMask_) return (colliderMask_ >> layer) & 1u;
  return (PhysicsSettings::Get().matrix[myLayer] >> layer) & 1u;
}

void Effector2D::setUseColliderMask(bool v) {
  useColliderMask_ = v;
  refreshColliders();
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
  if (useOneWay_ == v) return;
  useOneWay_ = v;
  refreshColliders();
}

void PlatformEffector2D::setSurfaceArc(float degrees) {
  surfaceArc_ = std::fmin(std::fmax(degrees, 0.0f), 360.0f);
  refreshStepValues();
  refreshColliders();
}

void PlatformEffector2D::setRotationalOffset(float degrees) {
  rotationalOffset_ = degrees;
  refreshStepValues();
  refreshColliders();
}

Vec2 PlatformEffector2D::worldUp() const {
  float a = ZAngle(transform().rotation()) + rotationalOffset_ * kDeg2Rad;
  return {-std::sin(a), std::cos(a)};
}

void PlatformEffector2D::refreshStepValues() {
  stepUp = worldUp();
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

}  // namespace engine
