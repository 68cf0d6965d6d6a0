/*
 * Ties joint components to the Box2D joints that do the work. Enabling a joint only queues it;
 * tryCreate later finds both bodies and calls the createJoint of the concrete type, which resolves
 * the anchors and fills in a Box2D definition. After that, setters either patch the live joint
 * through apply() or, for what Box2D fixes at creation, go through markDirty, which destroys the
 * joint and queues it again. joint_ is null whenever no Box2D joint exists, and the code here
 * checks it before use. Angles are degrees in the fields and radians in Box2D.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/FixedJoint2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/PhysicsWorld.h"
#include "engine/physics2d/SpringJoint2D.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Joint2D)
ENGINE_REGISTER_COMPONENT(AnchoredJoint2D)
ENGINE_REGISTER_COMPONENT(HingeJoint2D)
ENGINE_REGISTER_COMPONENT(SpringJoint2D)
ENGINE_REGISTER_COMPONENT(FixedJoint2D)

// ---- Joint2D ----

Joint2D::~Joint2D() { destroyJoint(); }

void Joint2D::OnEnable() {
  // A joint that broke stays out of the simulation even if its component is enabled again.
  if (broken_) return;
  PhysicsWorld::Get().queueJoint(this);
}

void Joint2D::OnDisable() {
  // The joint may still be waiting in the queue, so it is taken out there as well as destroyed.
  if (PhysicsWorld* w = PhysicsWorld::Peek()) w->unqueueJoint(this);
  destroyJoint();
}

// Searches this object first and then its ancestors. A Rigidbody2D that has no Box2D body yet is
// passed over, and the search goes on upwards.
Rigidbody2D* Joint2D::attachedRigidbody() const {
  for (GameObject* g = &gameObject(); g; g = g->parent())
    for (size_t i = 0; i < g->componentCount(); ++i)
      if (auto* rb = GameObject::As<Rigidbody2D>(&g->componentAt(i)); rb && rb->body()) return rb;
  return nullptr;
}

// Returns true when there is nothing left to try, which includes a refused or failed joint, and
// false when a body is still missing and a later attempt could succeed.
bool Joint2D::tryCreate() {
  if (broken_ || joint_) return true;
  PhysicsWorld& w = PhysicsWorld::Get();
  Rigidbody2D* own = attachedRigidbody();
  if (!own) return false;
  b2Body* other = w.ground();
  if (Rigidbody2D* cb = connectedBody_.get()) {
    // A connected body that is set but not yet in the simulation means waiting, not falling back
    // to the ground body.
    if (!cb->body()) return false;
    other = cb->body();
  }
  // This also happens when connectedBody is the very Rigidbody2D found above this object. Trying
  // again would not help, so it counts as finished.
  if (other == own->body()) {
    Log::Warning(name() + ": a joint cannot join a body to itself");
    return true;
  }
  ownBody_ = own;
  joint_ = createJoint(own->body(), other);
  if (!joint_) return true;
  // Lets code that holds only the Box2D joint find its component.
  joint_->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
  // An infinite limit can never be exceeded, so joints with both limits at their default are not
  // watched.
  if (std::isfinite(breakForce_) || std::isfinite(breakTorque_)) w.watchJoint(this);
  return true;
}

void Joint2D::destroyJoint() {
  PhysicsWorld* w = PhysicsWorld::Peek();
  if (w) w->unwatchJoint(this);
  if (!joint_) return;
  // joint_ is cleared before the Box2D call, so nothing reached from there sees a joint that is
  // being destroyed. Without a world the pointer is merely forgotten.
  b2Joint* j = joint_;
  joint_ = nullptr;
  if (w) w->world().DestroyJoint(j);
}

void Joint2D::markDirty() {
  // An inactive joint needs nothing now, since OnEnable will queue it with the current settings.
  if (!isActiveAndEnabled() || broken_) return;
  destroyJoint();
  PhysicsWorld::Get().queueJoint(this);
}

void Joint2D::onBodyMassChanged() {
  if (joint_) massChanged();
}

void Joint2D::setConnectedBody(Rigidbody2D* body) {
  // Rebuilds even for the same body, which takes the rest pose and any automatic anchor afresh.
  connectedBody_.reset(body);
  markDirty();
}

void Joint2D::setEnableCollision(bool v) {
  if (enableCollision_ == v) return;
  enableCollision_ = v;
  markDirty();
}

void Joint2D::setBreakForce(float f) {
  breakForce_ = f;
  // Before the joint exists there is nothing to watch; tryCreate looks at the limits when it makes
  // it.
  if (!joint_) return;
  if (std::isfinite(breakForce_) || std::isfinite(breakTorque_)) PhysicsWorld::Get().watchJoint(this);
  else PhysicsWorld::Get().unwatchJoint(this);
}

void Joint2D::setBreakTorque(float t) {
  breakTorque_ = t;
  // setBreakForce weighs both limits, so passing it the unchanged force updates the watch list for
  // the new torque.
  setBreakForce(breakForce_);
}

Vec2 Joint2D::reactionForce() const {
  if (!joint_) return {};
  // Box2D stores impulses and wants the inverse time step to turn them into a force.
  return FromB2(joint_->GetReactionForce(PhysicsWorld::Get().lastInvDt()));
}

float Joint2D::reactionTorque() const {
  if (!joint_) return 0;
  return joint_->GetReactionTorque(PhysicsWorld::Get().lastInvDt());
}

Vec2 Joint2D::GetReactionForce(float timeStep) const {
  if (!joint_ || timeStep <= 0) return {};
  // A step of 0.02 s becomes a factor of 50. Zero or negative steps were turned away above, which
  // keeps the division valid.
  return FromB2(joint_->GetReactionForce(1.0f / timeStep));
}

float Joint2D::GetReactionTorque(float timeStep) const {
  if (!joint_ || timeStep <= 0) return 0;
  return joint_->GetReactionTorque(1.0f / timeStep);
}

void Joint2D::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("connectedBody", connectedBody_);
  f.field("enableCollision", enableCollision_);
  f.field("breakForce", breakForce_);
  f.field("breakTorque", breakTorque_);
}

// ---- AnchoredJoint2D ----

void AnchoredJoint2D::setAnchor(Vec2 a) {
  anchor_ = a;
  markDirty();
}

void AnchoredJoint2D::setConnectedAnchor(Vec2 a) {
  connectedAnchor_ = a;
  // Otherwise resolveAnchors would overwrite the given anchor when the joint is rebuilt.
  autoConfigureConnectedAnchor_ = false;
  markDirty();
}

void AnchoredJoint2D::setAutoConfigureConnectedAnchor(bool v) {
  autoConfigureConnectedAnchor_ = v;
  markDirty();
}

// Called from createJoint. In automatic mode it also stores the connected anchor it derived, in
// the connected object's space or in world coordinates without one. Both world anchors then
// coincide, so the joint starts with no separation to correct.
void AnchoredJoint2D::resolveAnchors(Vec2& worldA, Vec2& worldB) {
  worldA = transform().TransformPoint(anchor_).xy();
  Rigidbody2D* cb = connectedBody();
  if (autoConfigureConnectedAnchor_) {
    connectedAnchor_ = cb ? cb->transform().InverseTransformPoint(worldA).xy() : worldA;
    worldB = worldA;
  } else {
    worldB = cb ? cb->transform().TransformPoint(connectedAnchor_).xy() : connectedAnchor_;
  }
}

void AnchoredJoint2D::Reflect(Fields& f) {
  Joint2D::Reflect(f);
  f.field("anchor", anchor_);
  f.field("connectedAnchor", connectedAnchor_);
  f.field("autoConfigureConnectedAnchor", autoConfigureConnectedAnchor_);
}

// ---- HingeJoint2D ----

void FieldTraits<JointMotor2D>::read(JointMotor2D& v, const Json& j, ReadContext& c) {
  if (!j.is_object()) c.fail("expected {motorSpeed, maxMotorTorque}");
  // A key that is absent keeps the value v already has.
  v.motorSpeed = j.value("motorSpeed", v.motorSpeed);
  v.maxMotorTorque = j.value("maxMotorTorque", v.maxMotorTorque);
}
Json FieldTraits<JointMotor2D>::write(const JointMotor2D& v, WriteContext&) {
  return Json{{"motorSpeed", v.motorSpeed}, {"maxMotorTorque", v.maxMotorTorque}};
}
void FieldTraits<JointAngleLimits2D>::read(JointAngleLimits2D& v, const Json& j, ReadContext& c) {
  if (!j.is_object()) c.fail("expected {min, max}");
  v.min = j.value("min", v.min);
  v.max = j.value("max", v.max);
}
Json FieldTraits<JointAngleLimits2D>::write(const JointAngleLimits2D& v, WriteContext&) {
  return Json{{"min", v.min}, {"max", v.max}};
}

b2Joint* HingeJoint2D::createJoint(b2Body* a, b2Body* b) {
  Vec2 wa, wb;
  resolveAnchors(wa, wb);
  b2RevoluteJointDef d;
  d.bodyA = a;
  d.bodyB = b;
  // Anchors pass through world space because the joint may sit on a child of the body's object,
  // whose local space differs from the body's.
  d.localAnchorA = a->GetLocalPoint(ToB2(wa));
  d.localAnchorB = b->GetLocalPoint(ToB2(wb));
  // Makes the present pose the zero angle. With a at 30 degrees and b at 75, the reference is 45
  // and the joint angle starts at 0.
  d.referenceAngle = b->GetAngle() - a->GetAngle();
  d.collideConnected = enableCollision();
  d.enableMotor = useMotor_;
  d.motorSpeed = motor_.motorSpeed * kDeg2Rad;
  d.maxMotorTorque = std::max(motor_.maxMotorTorque, 0.0f);
  d.enableLimit = useLimits_;
  // Box2D requires lower <= upper, so limits given the wrong way round are swapped: min 90 and max
  // -30 become -30..90.
  d.lowerAngle = std::min(limits_.min, limits_.max) * kDeg2Rad;
  d.upperAngle = std::max(limits_.min, limits_.max) * kDeg2Rad;
  return PhysicsWorld::Get().world().CreateJoint(&d);
}

// Updates the joint in place, which keeps its reference angle; a rebuild would make the current
// pose the new zero. Both bodies are woken so that a resting pair responds to the new motor or
// limits.
void HingeJoint2D::apply() {
  if (!joint_) return;
  auto* j = static_cast<b2RevoluteJoint*>(joint_);
  j->EnableMotor(useMotor_);
  j->SetMotorSpeed(motor_.motorSpeed * kDeg2Rad);
  j->SetMaxMotorTorque(std::max(motor_.maxMotorTorque, 0.0f));
  j->EnableLimit(useLimits_);
  j->SetLimits(std::min(limits_.min, limits_.max) * kDeg2Rad, std::max(limits_.min, limits_.max) * kDeg2Rad);
  j->GetBodyA()->SetAwake(true);
  j->GetBodyB()->SetAwake(true);
}

void HingeJoint2D::setUseMotor(bool v) {
  useMotor_ = v;
  apply();
}

void HingeJoint2D::setMotor(JointMotor2D m) {
  motor_ = m;
  useMotor_ = true;
  apply();
}

void HingeJoint2D::setUseLimits(bool v) {
  useLimits_ = v;
  apply();
}

void HingeJoint2D::setLimits(JointAngleLimits2D l) {
  limits_ = l;
  apply();
}

float HingeJoint2D::jointAngle() const {
  return joint_ ? static_cast<b2RevoluteJoint*>(joint_)->GetJointAngle() * kRad2Deg : 0.0f;
}

float HingeJoint2D::jointSpeed() const {
  return joint_ ? static_cast<b2RevoluteJoint*>(joint_)->GetJointSpeed() * kRad2Deg : 0.0f;
}

float HingeJoint2D::GetMotorTorque(float timeStep) const {
  if (!joint_ || timeStep <= 0) return 0;
  return static_cast<b2RevoluteJoint*>(joint_)->GetMotorTorque(1.0f / timeStep);
}

void HingeJoint2D::Reflect(Fields& f) {
  AnchoredJoint2D::Reflect(f);
  f.field("useMotor", useMotor_);
  f.field("motor", motor_);
  f.field("useLimits", useLimits_);
  f.field("limits", limits_);
}

// ---- SpringJoint2D ----

b2Joint* SpringJoint2D::createJoint(b2Body* a, b2Body* b) {
  Vec2 wa, wb;
  resolveAnchors(wa, wb);
  // Measured after the anchors are resolved and written back to distance_. If the connected anchor
  // is automatic too, the anchors coincide, the distance is 0 and the length below becomes
  // b2_linearSlop.
  if (autoConfigureDistance_) distance_ = Vec2::Distance(wa, wb);
  b2DistanceJointDef d;
  d.bodyA = a;
  d.bodyB = b;
  d.localAnchorA = a->GetLocalPoint(ToB2(wa));
  d.localAnchorB = b->GetLocalPoint(ToB2(wb));
  d.collideConnected = enableCollision();
  d.length = std::max(distance_, b2_linearSlop);
  // A spring gets limits wide enough that only its stiffness holds the length. At frequency 0 the
  // limits meet at the length and make a rigid rod.
  if (frequency_ > 0) {
    d.minLength = 0;
    d.maxLength = FLT_MAX;
    b2LinearStiffness(d.stiffness, d.damping, frequency_, dampingRatio_, a, b);
  } else {
    d.minLength = d.maxLength = d.length;
  }
  return PhysicsWorld::Get().world().CreateJoint(&d);
}

void SpringJoint2D::apply() {
  if (!joint_) return;
  auto* j = static_cast<b2DistanceJoint*>(joint_);
  float len = j->SetLength(std::max(distance_, b2_linearSlop));
  if (frequency_ > 0) {
    j->SetMaxLength(FLT_MAX);
    j->SetMinLength(0);
    float k, c;
    // Stiffness and damping depend on the masses of both bodies as well as on the frequency, so
    // they are worked out from the bodies of the live joint.
    b2LinearStiffness(k, c, frequency_, dampingRatio_, j->GetBodyA(), j->GetBodyB());
    j->SetStiffness(k);
    j->SetDamping(c);
  } else {
    j->SetMaxLength(len);
    j->SetMinLength(len);
    j->SetStiffness(0);
    j->SetDamping(0);
  }
  j->GetBodyA()->SetAwake(true);
  j->GetBodyB()->SetAwake(true);
}

void SpringJoint2D::setDistance(float d) {
  distance_ = std::max(d, 0.0f);
  // Left on, automatic mode would measure the distance again at the next rebuild and lose this
  // one.
  autoConfigureDistance_ = false;
  apply();
}

void SpringJoint2D::setAutoConfigureDistance(bool v) {
  autoConfigureDistance_ = v;
  // The distance is measured only in createJoint, so the joint has to be made again.
  markDirty();
}

void SpringJoint2D::setFrequency(float hz) {
  frequency_ = std::max(hz, 0.0f);
  apply();
}

void SpringJoint2D::setDampingRatio(float r) {
  dampingRatio_ = std::clamp(r, 0.0f, 1.0f);
  apply();
}

void SpringJoint2D::Reflect(Fields& f) {
  AnchoredJoint2D::Reflect(f);
  f.field("distance", distance_);
  f.field("autoConfigureDistance", autoConfigureDistance_);
  f.field("frequency", frequency_);
  f.field("dampingRatio", dampingRatio_);
  // Reflect may just have loaded the field, bypassing the clamp in setDampingRatio.
  dampingRatio_ = std::clamp(dampingRatio_, 0.0f, 1.0f);
}

// ---- FixedJoint2D ----

b2Joint* FixedJoint2D::createJoint(b2Body* a, b2Body* b) {
  Vec2 wa, wb;
  resolveAnchors(wa, wb);
  b2WeldJointDef d;
  d.bodyA = a;
  d.bodyB = b;
  d.localAnchorA = a->GetLocalPoint(ToB2(wa));
  d.localAnchorB = b->GetLocalPoint(ToB2(wb));
  d.referenceAngle = b->GetAngle() - a->GetAngle();
  d.collideConnected = enableCollision();
  // The definition starts with zero stiffness and damping, which Box2D treats as a rigid weld. A
  // frequency above 0 softens only the rotation; the anchors stay pinned together.
  if (frequency_ > 0) b2AngularStiffness(d.stiffness, d.damping, frequency_, dampingRatio_, a, b);
  return PhysicsWorld::Get().world().CreateJoint(&d);
}

// Also runs when a body's mass changes, because the angular stiffness is derived from the bodies'
// inertia. With frequency 0 the zeros are written out, turning a soft weld rigid again.
void FixedJoint2D::apply() {
  if (!joint_) return;
  auto* j = static_cast<b2WeldJoint*>(joint_);
  float k = 0, c = 0;
  if (frequency_ > 0) b2AngularStiffness(k, c, frequency_, dampingRatio_, j->GetBodyA(), j->GetBodyB());
  j->SetStiffness(k);
  j->SetDamping(c);
}

void FixedJoint2D::setFrequency(float hz) {
  frequency_ = std::max(hz, 0.0f);
  apply();
}

void FixedJoint2D::setDampingRatio(float r) {
  dampingRatio_ = std::clamp(r, 0.0f, 1.0f);
  apply();
}

void FixedJoint2D::Reflect(Fields& f) {
  AnchoredJoint2D::Reflect(f);
  f.field("frequency", frequency_);
  f.field("dampingRatio", dampingRatio_);
}

}  // namespace engine
