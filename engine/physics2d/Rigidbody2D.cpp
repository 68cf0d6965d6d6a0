/*
 * Ties a component's settings and Transform to a Box2D body that exists only while the component
 * is enabled. Setters store the value first and then pass it to the body if there is one;
 * createBody reads the stored values when a body is made. Poses flow both ways:
 * teleportToTransform carries a moved Transform into the body, writeTransform carries the body's
 * pose back, and the last written pose lets each recognise that nothing changed. Mass changes end
 * in refreshMass, and getters that depend on mass flush the world's pending work first.
 */
#include "engine/physics2d/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/PhysicsWorld.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Rigidbody2D)

namespace {
// The default covers Dynamic and also a value outside the enum, so the result is a valid Box2D
// type in either case.
b2BodyType ToB2Type(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    default: return b2_dynamicBody;
  }
}

// Colliders below `go` (down to the next body) whose nearest body is now `rb`.
void Rehome(GameObject& go, Rigidbody2D* rb, bool top) {
  // The top object is exempt because its own body is `rb`. Below it, an object with a live body
  // ends the walk, since its colliders belong there; a Rigidbody2D without a body does not.
  if (!top)
    if (auto* other = go.GetComponent<Rigidbody2D>(); other && other->body()) return;
  // Only colliders that are active and attached elsewhere are marked, so those already on `rb` are
  // not rebuilt.
  for (size_t i = 0; i < go.componentCount(); ++i)
    if (auto* c = GameObject::As<Collider2D>(&go.componentAt(i)))
      if (c->isActiveAndEnabled() && c->attachedRigidbody() != rb) c->markShapeDirty();
  for (size_t i = 0; i < go.childCount(); ++i) Rehome(go.child(i), rb, false);
}
}  // namespace

// Does nothing if OnDisable has already run, because destroyBody returns when there is no body.
Rigidbody2D::~Rigidbody2D() { destroyBody(); }

void Rigidbody2D::OnEnable() { createBody(); }
void Rigidbody2D::OnDisable() { destroyBody(); }

// Builds the body from the stored settings and the Transform's current pose. The body has to exist
// before the calls at the end, which mark colliders and joints to be connected to it.
void Rigidbody2D::createBody() {
  if (body_) return;
  PhysicsWorld& w = PhysicsWorld::Get();
  Transform& t = transform();
  b2BodyDef def;
  def.type = ToB2Type(bodyType_);
  Vec3 p = t.position();
  def.position.Set(p.x, p.y);
  def.angle = ZAngle(t.rotation());
  def.linearDamping = drag_;
  def.angularDamping = angularDrag_;
  def.gravityScale = gravityScale_;
  def.fixedRotation = (constraints_ & FreezeRotation) != 0;
  def.bullet = collisionDetection_ == CollisionDetectionMode2D::Continuous;
  def.allowSleep = sleepMode_ != RigidbodySleepMode2D::NeverSleep;
  def.awake = sleepMode_ != RigidbodySleepMode2D::StartAsleep;
  def.enabled = simulated_;
  // Leads from the Box2D body back to this component, so the component must not move in memory
  // while the body lives.
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  body_ = w.world().CreateBody(&def);
  // The new body already agrees with the Transform. Recording that lets the first writeTransform
  // return early if the body has not moved.
  lastWrittenPos_ = {p.x, p.y};
  lastWrittenAngle_ = def.angle;
  worldZ_ = p.z;
  written_ = true;
  rememberLocalPose();
  w.addBody(this);
  t.setObserver(&PhysicsWorld::Observer());
  refreshMass();  // its own mass until the colliders arrive
  Rehome(gameObject(), this, true);
  // Joints on this object may have been waiting for a body, so they are marked to be looked at
  // again.
  for (size_t i = 0; i < gameObject().componentCount(); ++i)
    if (auto* j = GameObject::As<Joint2D>(&gameObject().componentAt(i))) j->markDirty();
  w.markMassDirty(this);
}

// Takes the body out of the world's lists, releases what hangs on it and destroys it last. If the
// world is already gone, only the pointers are dropped, since there is nothing left to call.
void Rigidbody2D::destroyBody() {
  if (!body_) return;
  PhysicsWorld* w = PhysicsWorld::Peek();
  if (!w) {
    body_ = nullptr;
    constraintJoint_ = nullptr;
    colliders_.clear();
    return;
  }
  w->forget(this);
  if (body_->GetType() == b2_staticBody) w->touchShapes();
  // Box2D destroys a body's joints along with it, so the constraint joint goes first and its
  // pointer is cleared rather than left dangling.
  if (constraintJoint_) {
    w->world().DestroyJoint(constraintJoint_);
    constraintJoint_ = nullptr;
  }
  // Colliders move to the next body up, or become static.
  std::vector<Collider2D*> cols = colliders_;
  // Runs over a copy so that the loop stays valid if detaching changes colliders_. Disabled
  // colliders are detached but not queued for a new body.
  for (Collider2D* c : cols) {
    c->detach();
    if (c->isActiveAndEnabled()) w->queueAttach(c);
  }
  colliders_.clear();
  b2Body* b = body_;
  body_ = nullptr;  // joints told goodbye now wait for a body again
  w->world().DestroyBody(b);
  w->removeBody(this);
}

// Recomputes mass, centre and inertia from the fixtures, then overrides them with the component's
// settings. Only dynamic bodies get mass data, but the constraint joint and the attached joints
// are brought up to date for the other types too.
void Rigidbody2D::refreshMass() {
  if (!body_) return;
  body_->SetFixedRotation((constraints_ & FreezeRotation) != 0);
  if (body_->GetType() == b2_dynamicBody) {
    body_->ResetMassData();
    b2MassData md;
    body_->GetMassData(&md);
    float shapeMass = md.mass;
    float m = useAutoMass_ ? shapeMass : mass_;
    // Written as !(m > 0) so that NaN is caught as well as zero and negative values. Automatic
    // mass falls back to 1, and a set mass to the same minimum that setMass enforces.
    if (!(m > 0)) m = useAutoMass_ ? 1.0f : 1e-4f;
    b2Vec2 cs = md.center;
    // Box2D reports inertia about the body's origin, so the centre's share is taken off before
    // scaling to the wanted mass. With shape mass 2, centre (1, 0), md.I 5 and m 6, ic is (5 - 2)
    // * 3 = 9. Without shape mass there is nothing to scale, and m / 6 keeps the inertia above
    // zero.
    float ic = shapeMass > 0 ? (md.I - shapeMass * b2Dot(cs, cs)) * (m / shapeMass) : m / 6.0f;
    b2Vec2 c = autoCenterOfMass_ ? cs : ToB2(centerOfMass_);
    b2Vec2 d = c - cs;
    b2MassData out;
    out.mass = m;
    out.center = c;
    // Parallel axis theorem twice: once to move from the shapes' centre to the chosen one, once to
    // get back to the origin, which is where SetMassData expects it. The example above with an
    // automatic centre gives 9 + 0 + 6 = 15.
    out.I = ic + m * b2Dot(d, d) + m * b2Dot(c, c);
    body_->SetMassData(&out);
  }
  // The joint is anchored at the centre of mass, which may just have moved.
  updateConstraintJoint();
  // The constraint joint is in this list too, but it carries no user data and is skipped.
  for (b2JointEdge* je = body_->GetJointList(); je; je = je->next)
    if (auto* j = reinterpret_cast<Joint2D*>(je->joint->GetUserData().pointer)) j->onBodyMassChanged();
}

// Freezes position by joining the centre of mass to the world's ground body. The old joint is
// always dropped and a new one made where the centre is now, so callers use this after moving the
// body as well. The body must exist.
void Rigidbody2D::updateConstraintJoint() {
  PhysicsWorld& w = PhysicsWorld::Get();
  if (constraintJoint_) {
    w.world().DestroyJoint(constraintJoint_);
    constraintJoint_ = nullptr;
  }
  // Leaves out FreezeRotation, which refreshMass handles through the fixed-rotation flag.
  // Constraints of 5, for instance, give pos 1, a freeze in x only.
  uint32_t pos = constraints_ & FreezePosition;
  if (!pos || body_->GetType() != b2_dynamicBody) return;
  b2Vec2 c = body_->GetWorldCenter();
  // With both axes frozen a revolute joint pins the centre and still lets the body turn about it.
  if (pos == FreezePosition) {
    b2RevoluteJointDef d;
    d.Initialize(w.ground(), body_, c);
    // Joined bodies do not collide with each other by default, and this joint should not switch
    // off contacts with the ground body.
    d.collideConnected = true;
    constraintJoint_ = w.world().CreateJoint(&d);
  } else {
    // Point on a line through the centre of mass: free along the axis and in rotation.
    b2WheelJointDef d;
    // The axis is the direction that stays free, so freezing x passes the vertical axis and
    // freezing y the horizontal one.
    d.Initialize(w.ground(), body_, c, pos == FreezePositionX ? b2Vec2(0, 1) : b2Vec2(1, 0));
    d.stiffness = 0;
    d.damping = 0;
    d.collideConnected = true;
    constraintJoint_ = w.world().CreateJoint(&d);
  }
}

// Moves the body to the Transform's pose, and does nothing when the two already agree exactly or
// differ only by rounding from an ancestor.
void Rigidbody2D::teleportToTransform() {
  if (!body_) return;
  Transform& t = transform();
  Vec3 p = t.position();
  float a = ZAngle(t.rotation());
  // Stored ahead of the early returns, so a move in depth alone is kept and the next
  // writeTransform does not undo it.
  worldZ_ = p.z;
  const b2Vec2 cur = body_->GetPosition();
  const float curAngle = body_->GetAngle();
  if (cur.x == p.x && cur.y == p.y && curAngle == a) return;
  // When only an ancestor moved (the object's own local pose is still the
  // one the body wrote), a pose within a few units in the last place of the
  // body's own is that pose read back through the ancestor's matrix, e.g.
  // after the ancestor moved in depth only; the scale is the larger
  // coordinate, as a turned matrix mixes x into y. Moving the body there
  // would wake it and redo its contacts every frame for nothing. A move of
  // the object itself is always taken as it is.
  const Vec3 localPos = t.localPosition();
  const Quat localRotation = t.localRotation();
  // Compared bit by bit: the slightest change to the local pose counts as a move of the object
  // itself and skips the tolerance.
  if (localWritten_ && std::memcmp(&localPos, &lastLocalPos_, sizeof localPos) == 0 &&
      std::memcmp(&localRotation, &lastLocalRotation_, sizeof localRotation) == 0) {
    // The tolerance grows with the coordinate: at x = 1000 it is about 0.0019, and below 1 it
    // stays at about 0.0000019.
    constexpr float kUlps = 16 * std::numeric_limits<float>::epsilon();
    const float reach = kUlps * std::max({1.0f, std::fabs(cur.x), std::fabs(cur.y)});
    if (std::fabs(p.x - cur.x) <= reach && std::fabs(p.y - cur.y) <= reach &&
        std::fabs(a - curAngle) <= kUlps * std::max(1.0f, std::fabs(curAngle)))
      return;
  }
  body_->SetTransform(b2Vec2(p.x, p.y), a);
  if (body_->GetType() != b2_staticBody) body_->SetAwake(true);
  else PhysicsWorld::Get().touchShapes();
  // The joint still holds the old place and would pull the body back there.
  if (constraintJoint_) updateConstraintJoint();
  // The Transform is the source here, so recording its pose keeps writeTransform from writing the
  // same values back.
  lastWrittenPos_ = {p.x, p.y};
  lastWrittenAngle_ = a;
  written_ = true;
  rememberLocalPose();
}

// Sets the Transform's local pose so that its world pose matches the body in x, y and turn about
// z, while depth and any tilt are kept. Requires a body, which it does not check.
void Rigidbody2D::writeTransform() {
  const b2Vec2& p = body_->GetPosition();
  float a = body_->GetAngle();
  if (written_ && p.x == lastWrittenPos_.x && p.y == lastWrittenPos_.y && a == lastWrittenAngle_) return;
  Transform& t = transform();
  float z = worldZ_;
  Quat local = t.localRotation();
  Transform* parent = t.parent();
  if (parent) {
    // The parent's inverse is kept until the parent moves; its version says
    // when the matrix may differ.
    uint64_t pv = parent->worldVersion();
    if (!parentCacheValid_ || pv != parentVersion_) {
      const Mat4& pm = parent->localToWorldMatrix();
      // A new version does not have to mean a new matrix. If the bytes are equal, the stored
      // inverse and rotation stay in use and only the version is updated.
      if (!parentCacheValid_ || std::memcmp(pm.m, parentWorld_.m, sizeof pm.m) != 0) {
        parentWorld_ = pm;
        parentInverse_ = pm.inverse();
        parentRotation_ = parent->rotation();
        static constexpr Quat kIdentity{0, 0, 0, 1};
        parentUnturned_ = std::memcmp(&parentRotation_, &kIdentity, sizeof kIdentity) == 0;
        parentCacheValid_ = true;
      }
      parentVersion_ = pv;
    }
  }
  Quat world = parent ? parentRotation_ * local : local;
  Quat nq;
  // True when the object is turned about z alone, so the new rotation can be built from the body's
  // angle without regard to the old one.
  if (std::fabs(world.x) < 1e-7f && std::fabs(world.y) < 1e-7f) {
    // Half-angle rotation from Box2D's sine and cosine: no trigonometry per step.
    // The smaller half comes from the sine (sin a = 2 sin(a/2) cos(a/2)):
    // from the cosine alone an angle under about 3e-4 rad would read as 0.
    const b2Rot& r = body_->GetTransform().q;
    float w, zc;
    // Picking the branch by the sign of the cosine keeps the divisor at about 1.41 or more. At 90
    // degrees (c = 0, s = 1) both halves come out as 0.707; at 180 degrees (c = -1, s = 0) zc is 1
    // and w is 0.
    if (r.c >= 0) {
      w = std::sqrt(0.5f * (1.0f + r.c));
      zc = std::fabs(r.s) / (2 * w);
    } else {
      zc = std::sqrt(0.5f * (1.0f - r.c));
      w = std::fabs(r.s) / (2 * zc);
    }
    // w is never negative, so the sine's sign goes to z: 270 degrees becomes z = -0.707, w =
    // 0.707, the same orientation as -90.
    nq = Quat{0, 0, r.s < 0 ? -zc : zc, w};
    if (parent && parentUnturned_) {
      // inverse(identity) * nq for this nq (x = y = +0, w >= +0, all finite)
      // gives +0, +0, z with a negative zero made positive, and w: the same
      // bits as the product, without it.
      t.SetLocalPositionAndRotation(parentInverse_.MultiplyPoint3x4(Vec3{p.x, p.y, z}), Quat{0, 0, nq.z + 0.0f, nq.w});
      finishWrite({p.x, p.y}, a);
      return;
    }
  } else {
    // A tilted object keeps its tilt: only the missing turn is applied, about the world's z axis.
    // With the body at 0.5 rad and the object reading 0.2, it is turned by 0.3.
    float delta = a - ZAngle(world);
    nq = Quat{0, 0, std::sin(0.5f * delta), std::cos(0.5f * delta)} * world;
  }
  if (parent) t.SetLocalPositionAndRotation(parentInverse_.MultiplyPoint3x4(Vec3{p.x, p.y, z}), parentRotation_.inverse() * nq);
  else t.SetLocalPositionAndRotation(Vec3{p.x, p.y, z}, nq);
  finishWrite({p.x, p.y}, a);
}

// Closes both write paths of writeTransform. It records the pose just written and, where needed,
// cleans the transforms below.
void Rigidbody2D::finishWrite(Vec2 p, float a) {
  Transform& t = transform();
  if (t.childCount() > 0) {
    // The physics layer ignores the observer calls of its own writes, and a
    // dirty node stops the dirty walk: when observed objects lie below this
    // one, leave the subtree clean so that a later script move of an
    // ancestor reaches them.
    uint64_t hv = GameObject::hierarchyVersion(), ov = Transform::observerVersion();
    // Searching the subtree is costly, so the answer is reused until the hierarchy or the set of
    // observers changes version.
    if (!observedBelowValid_ || hv != observedBelowHierarchy_ || ov != observedBelowObservers_) {
      observedBelow_ = t.HasObservedDescendant();
      observedBelowHierarchy_ = hv;
      observedBelowObservers_ = ov;
      observedBelowValid_ = true;
    }
    if (observedBelow_) {
      (void)t.localToWorldMatrix();
      // Called for the side effect of bringing the matrices up to date; the results are dropped.
      // Colliders on this object were covered by the call above.
      for (Collider2D* c : colliders_)
        if (&c->transform() != &t) (void)c->transform().localToWorldMatrix();
    }
  }
  lastWrittenPos_ = {p.x, p.y};
  lastWrittenAngle_ = a;
  written_ = true;
  rememberLocalPose();
}

// Reads the values back from the Transform instead of taking those passed to it, because
// teleportToTransform compares them bit by bit with what the Transform returns.
void Rigidbody2D::rememberLocalPose() {
  const Transform& t = transform();
  lastLocalPos_ = t.localPosition();
  lastLocalRotation_ = t.localRotation();
  localWritten_ = true;
}

// ---- properties ----

void Rigidbody2D::setBodyType(RigidbodyType2D t) {
  // Setting the same type again must not reach the body, as the steps below rebuild mass and
  // joints.
  if (bodyType_ == t) return;
  bodyType_ = t;
  if (!body_) return;
  body_->SetType(ToB2Type(t));
  PhysicsWorld::Get().touchShapes();
  // SetType makes Box2D recompute mass from the fixtures, which would lose a set mass. The
  // constraint joint also has to appear or go, since it exists only for dynamic bodies.
  refreshMass();
}

// Automatic mass is known only to the body, so pending changes are flushed before it is read.
// Without a body the stored mass is returned even in automatic mode.
float Rigidbody2D::mass() const {
  if (useAutoMass_ && body_) {
    PhysicsWorld::Get().Flush();
    return body_->GetMass();
  }
  return mass_;
}

void Rigidbody2D::setMass(float m) {
  // The lower limit keeps the mass above zero, as refreshMass divides and scales by it. The body
  // takes the value later, when the dirty mark is worked off.
  mass_ = std::max(m, 1e-4f);
  if (body_) PhysicsWorld::Get().markMassDirty(this);
}

void Rigidbody2D::setUseAutoMass(bool v) {
  if (useAutoMass_ == v) return;
  useAutoMass_ = v;
  // Fixture densities change: rebuild the shapes.
  for (Collider2D* c : std::vector<Collider2D*>(colliders_)) c->markShapeDirty();
  if (body_) PhysicsWorld::Get().markMassDirty(this);
}

// Box2D gives inertia about the body's origin; this returns it about the centre of mass. With
// inertia 15, mass 6 and centre (1, 0) the result is 9.
float Rigidbody2D::inertia() const {
  if (!body_) return 0;
  PhysicsWorld::Get().Flush();
  b2Vec2 lc = body_->GetLocalCenter();
  return body_->GetInertia() - body_->GetMass() * b2Dot(lc, lc);
}

// Damping below zero would speed bodies up every step: clamped as the mass is.
void Rigidbody2D::setDrag(float d) {
  drag_ = std::max(d, 0.0f);
  if (body_) body_->SetLinearDamping(drag_);
}

void Rigidbody2D::setAngularDrag(float d) {
  angularDrag_ = std::max(d, 0.0f);
  if (body_) body_->SetAngularDamping(angularDrag_);
}

void Rigidbody2D::setGravityScale(float s) {
  gravityScale_ = s;
  if (body_) {
    body_->SetGravityScale(s);
    // A sleeping body would otherwise hang still under its new gravity.
    body_->SetAwake(true);
  }
}

Vec2 Rigidbody2D::centerOfMass() const {
  if (!body_) return autoCenterOfMass_ ? Vec2{} : centerOfMass_;
  PhysicsWorld::Get().Flush();
  return FromB2(body_->GetLocalCenter());
}

// Switches the automatic centre off. The flush brings the fixtures up to date first, because
// refreshMass derives the inertia from them.
void Rigidbody2D::setCenterOfMass(Vec2 local) {
  autoCenterOfMass_ = false;
  centerOfMass_ = local;
  if (body_) {
    PhysicsWorld::Get().Flush();
    refreshMass();
  }
}

void Rigidbody2D::ResetCenterOfMass() {
  autoCenterOfMass_ = true;
  if (body_) {
    PhysicsWorld::Get().Flush();
    refreshMass();
  }
}

Vec2 Rigidbody2D::worldCenterOfMass() const {
  if (!body_) return position();
  PhysicsWorld::Get().Flush();
  return FromB2(body_->GetWorldCenter());
}

void Rigidbody2D::setConstraints(uint32_t c) {
  // Drops bits that are not constraints, so 12 is stored as 4 (FreezeRotation).
  c &= FreezeAll;
  if (constraints_ == c) return;
  constraints_ = c;
  // One call applies both kinds: it sets the fixed-rotation flag and rebuilds the position joint.
  if (body_) refreshMass();
}

void Rigidbody2D::setCollisionDetectionMode(CollisionDetectionMode2D m) {
  collisionDetection_ = m;
  if (body_) body_->SetBullet(m == CollisionDetectionMode2D::Continuous);
}

// On a live body only NeverSleep makes a difference. StartAwake and StartAsleep differ when
// createBody makes the body, not here.
void Rigidbody2D::setSleepMode(RigidbodySleepMode2D m) {
  sleepMode_ = m;
  if (body_) body_->SetSleepingAllowed(m != RigidbodySleepMode2D::NeverSleep);
}

void Rigidbody2D::setSimulated(bool s) {
  simulated_ = s;
  if (body_) {
    body_->SetEnabled(s);
    // The static-shape index leaves out bodies that are not enabled, so it has to be rebuilt when
    // a static one is switched.
    if (body_->GetType() == b2_staticBody) PhysicsWorld::Get().touchShapes();
  }
}

// Without a body this is false, so IsAwake reports true.
bool Rigidbody2D::IsSleeping() const { return body_ && !body_->IsAwake(); }
void Rigidbody2D::Sleep() {
  if (body_) body_->SetAwake(false);
}
void Rigidbody2D::WakeUp() {
  if (body_) body_->SetAwake(true);
}

// ---- pose and motion ----

Vec2 Rigidbody2D::position() const {
  if (body_) return FromB2(body_->GetPosition());
  return transform().position().xy();
}

// Moves the body at once and leaves the Transform for later, marked by writePending_. Until then
// position() already returns the new place while the Transform still has the old one.
void Rigidbody2D::setPosition(Vec2 p) {
  if (!body_) {
    Vec3 cur = transform().position();
    transform().setPosition({p.x, p.y, cur.z});
    return;
  }
  body_->SetTransform(ToB2(p), body_->GetAngle());
  if (body_->GetType() != b2_staticBody) body_->SetAwake(true);
  else PhysicsWorld::Get().touchShapes();
  if (constraintJoint_) updateConstraintJoint();
  writePending_ = true;
}

float Rigidbody2D::rotation() const {
  if (body_) return body_->GetAngle() * kRad2Deg;
  return ZAngle(transform().rotation()) * kRad2Deg;
}

// Without a body the whole rotation is replaced, tilt included. With one, only the angle changes
// here and writeTransform keeps the tilt.
void Rigidbody2D::setRotation(float degrees) {
  if (!body_) {
    transform().setRotation(Quat::Euler(0, 0, degrees));
    return;
  }
  body_->SetTransform(body_->GetPosition(), degrees * kDeg2Rad);
  if (body_->GetType() != b2_staticBody) body_->SetAwake(true);
  else PhysicsWorld::Get().touchShapes();
  writePending_ = true;
}

// Velocities live in the body alone: without one they read as zero and setting them has no effect.
Vec2 Rigidbody2D::velocity() const { return body_ ? FromB2(body_->GetLinearVelocity()) : Vec2{}; }
void Rigidbody2D::setVelocity(Vec2 v) {
  if (body_) body_->SetLinearVelocity(ToB2(v));
}
float Rigidbody2D::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRad2Deg : 0.0f; }
void Rigidbody2D::setAngularVelocity(float dps) {
  if (body_) body_->SetAngularVelocity(dps * kDeg2Rad);
}

// Only notes the target and queues the body; a second call before the move is carried out replaces
// the first. Position and rotation have separate flags, so both can be pending together.
void Rigidbody2D::MovePosition(Vec2 p) {
  if (!body_) {
    setPosition(p);
    return;
  }
  moveTarget_ = p;
  movePending_ = true;
  PhysicsWorld::Get().queueMove(this);
}

void Rigidbody2D::MoveRotation(float degrees) {
  if (!body_) {
    setRotation(degrees);
    return;
  }
  moveRotTarget_ = degrees;
  moveRotPending_ = true;
  PhysicsWorld::Get().queueMove(this);
}

void Rigidbody2D::AddForce(Vec2 f, ForceMode2D mode) {
  // Box2D gives static and kinematic bodies no mass to push against, so forces on them are
  // ignored.
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  if (mode == ForceMode2D::Impulse) {
    PhysicsWorld::Get().Flush();  // an impulse acts at once: the mass must be current
    body_->ApplyLinearImpulseToCenter(ToB2(f), true);
  }
  else body_->ApplyForceToCenter(ToB2(f), true);
}

void Rigidbody2D::AddRelativeForce(Vec2 f, ForceMode2D mode) {
  if (!body_) return;
  // Turns the force from the body's frame into the world's: on a body at 90 degrees, (1, 0) acts
  // as (0, 1).
  AddForce(FromB2(body_->GetWorldVector(ToB2(f))), mode);
}

void Rigidbody2D::AddForceAtPosition(Vec2 f, Vec2 p, ForceMode2D mode) {
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  if (mode == ForceMode2D::Impulse) {
    // Away from the centre an impulse also changes the spin, so the centre and inertia must be
    // current as well as the mass.
    PhysicsWorld::Get().Flush();
    body_->ApplyLinearImpulse(ToB2(f), ToB2(p), true);
  }
  else body_->ApplyForce(ToB2(f), ToB2(p), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
  if (!body_ || body_->GetType() != b2_dynamicBody) return;
  if (mode == ForceMode2D::Impulse) {
    PhysicsWorld::Get().Flush();
    body_->ApplyAngularImpulse(torque, true);
  }
  else body_->ApplyTorque(torque, true);
}

// This and the three conversions after it use the body's frame when there is one, which has
// position and angle but no scale; otherwise they go through the Transform.
Vec2 Rigidbody2D::GetPoint(Vec2 p) const {
  if (body_) return FromB2(body_->GetLocalPoint(ToB2(p)));
  return transform().InverseTransformPoint(p).xy();
}
Vec2 Rigidbody2D::GetRelativePoint(Vec2 p) const {
  if (body_) return FromB2(body_->GetWorldPoint(ToB2(p)));
  return transform().TransformPoint(p).xy();
}
Vec2 Rigidbody2D::GetVector(Vec2 v) const {
  if (body_) return FromB2(body_->GetLocalVector(ToB2(v)));
  return transform().InverseTransformDirection(v).xy();
}
Vec2 Rigidbody2D::GetRelativeVector(Vec2 v) const {
  if (body_) return FromB2(body_->GetWorldVector(ToB2(v)));
  return transform().TransformDirection(v).xy();
}
Vec2 Rigidbody2D::GetPointVelocity(Vec2 p) const {
  // Adds the spin's share to the linear velocity: at 2 rad/s, a point 3 units to the right of the
  // centre moves (0, 6) faster than the centre.
  return body_ ? FromB2(body_->GetLinearVelocityFromWorldPoint(ToB2(p))) : Vec2{};
}

bool Rigidbody2D::IsTouching(const Collider2D& other) const {
  for (Collider2D* c : colliders_)
    if (c->IsTouching(other)) return true;
  return false;
}

bool Rigidbody2D::IsTouchingLayers(uint32_t mask) const {
  for (Collider2D* c : colliders_)
    if (c->IsTouchingLayers(mask)) return true;
  return false;
}

// Lists the settings and leaves run-time state out. The fields are bound directly, not through the
// setters, so a value written this way gets none of their clamping and is not passed to a live
// body.
void Rigidbody2D::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("bodyType", bodyType_);
  f.field("mass", mass_);
  f.field("useAutoMass", useAutoMass_);
  f.field("drag", drag_);
  f.field("angularDrag", angularDrag_);
  f.field("gravityScale", gravityScale_);
  f.field("autoCenterOfMass", autoCenterOfMass_);
  f.field("centerOfMass", centerOfMass_);
  f.field("constraints", constraints_);
  f.field("collisionDetection", collisionDetection_);
  f.field("sleepMode", sleepMode_);
  f.field("simulated", simulated_);
}

}  // namespace engine
