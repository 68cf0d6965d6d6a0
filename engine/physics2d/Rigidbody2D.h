// Rigidbody2D: puts its object under physics control. Colliders on the object
// and below it (down to the next Rigidbody2D) become the body's shape; the
// Transform follows the body after each step, and a script that moves the
// Transform teleports the body.
//
// Mass is the body's own (the colliders only spread it) unless useAutoMass,
// where it is the sum of collider density x area.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics2d/Physics2D.h"

class b2Body;
class b2Joint;

namespace engine {

class Collider2D;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class CollisionDetectionMode2D { Discrete = 0, Continuous = 1 };
enum class RigidbodySleepMode2D { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 };

// Bits of Rigidbody2D::constraints.
enum RigidbodyConstraints2D : uint32_t {
  ConstraintsNone = 0,
  FreezePositionX = 1,
  FreezePositionY = 2,
  FreezeRotation = 4,
  FreezePosition = FreezePositionX | FreezePositionY,
  FreezeAll = FreezePosition | FreezeRotation,
};

class Rigidbody2D final : public Component {
  ENGINE_COMPONENT(Rigidbody2D)

  Rigidbody2D() = default;
  ~Rigidbody2D() override;

  RigidbodyType2D bodyType() const { return bodyType_; }
  void setBodyType(RigidbodyType2D t);
  bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
  void setIsKinematic(bool k) { setBodyType(k ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }

  float mass() const;
  void setMass(float m);
  bool useAutoMass() const { return useAutoMass_; }
  void setUseAutoMass(bool v);
  float inertia() const;
  // Linear and angular damping; negative values are taken as 0.
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float s);
  // Centre of mass in the body's local frame. Setting it fixes it there;
  // ResetCenterOfMass returns to the colliders' centroid.
  Vec2 centerOfMass() const;
  void setCenterOfMass(Vec2 local);
  void ResetCenterOfMass();
  Vec2 worldCenterOfMass() const;

  uint32_t constraints() const { return constraints_; }
  void setConstraints(uint32_t c);
  bool freezeRotation() const { return (constraints_ & FreezeRotation) != 0; }
  void setFreezeRotation(bool v) { setConstraints(v ? (constraints_ | FreezeRotation) : (constraints_ & ~FreezeRotation)); }

  CollisionDetectionMode2D collisionDetectionMode() const { return collisionDetection_; }
  void setCollisionDetectionMode(CollisionDetectionMode2D m);
  RigidbodySleepMode2D sleepMode() const { return sleepMode_; }
  void setSleepMode(RigidbodySleepMode2D m);
  // A body that is not simulated takes no part in collisions, joints or queries.
  bool simulated() const { return simulated_; }
  void setSimulated(bool s);

  bool IsSleeping() const;
  bool IsAwake() const { return !IsSleeping(); }
  void Sleep();
  void WakeUp();

  // ---- pose and motion ----
  Vec2 position() const;
  void setPosition(Vec2 p);
  float rotation() const;  // degrees
  void setRotation(float degrees);
  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second
  void setAngularVelocity(float degreesPerSecond);
  // Moves a body to the pose during the next step (kinematic bodies sweep
  // there and push what they meet; dynamic bodies are placed there).
  void MovePosition(Vec2 p);
  void MoveRotation(float degrees);

  void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
  void AddRelativeForce(Vec2 localForce, ForceMode2D mode = ForceMode2D::Force);
  void AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode = ForceMode2D::Force);
  void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

  Vec2 GetPoint(Vec2 worldPoint) const;        // world -> body local
  Vec2 GetRelativePoint(Vec2 localPoint) const;  // body local -> world
  Vec2 GetVector(Vec2 worldVector) const;
  Vec2 GetRelativeVector(Vec2 localVector) const;
  Vec2 GetPointVelocity(Vec2 worldPoint) const;

  // Touch state as of the last step.
  bool IsTouching(const Collider2D& other) const;
  bool IsTouchingLayers(uint32_t layerMask = Physics2D::AllLayers) const;
  int attachedColliderCount() const { return static_cast<int>(colliders_.size()); }

  void Reflect(Fields& f) override;

  // ---- used by the physics layer ----
  b2Body* body() const { return body_; }
  void refreshMass();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend class Collider2D;
  void createBody();
  void destroyBody();
  void applyType();
  void updateConstraintJoint();
  void teleportToTransform();
  void rememberLocalPose();
  void writeTransform();
  void finishWrite(Vec2 position, float angle);  // after the pose is set: clean-up and bookkeeping

  RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
  float mass_ = 1;
  bool useAutoMass_ = false;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  float gravityScale_ = 1;
  bool autoCenterOfMass_ = true;
  Vec2 centerOfMass_;
  uint32_t constraints_ = ConstraintsNone;
  CollisionDetectionMode2D collisionDetection_ = CollisionDetectionMode2D::Discrete;
  RigidbodySleepMode2D sleepMode_ = RigidbodySleepMode2D::StartAwake;
  bool simulated_ = true;

  // run-time state
  b2Body* body_ = nullptr;
  b2Joint* constraintJoint_ = nullptr;
  std::vector<Collider2D*> colliders_;
  int depth_ = 0;
  uint64_t order_ = 0;
  bool massDirty_ = false;
  bool posePending_ = false;
  bool writePending_ = false;
  bool movePending_ = false;
  bool moveRotPending_ = false;
  Vec2 moveTarget_;
  float moveRotTarget_ = 0;
  Vec2 lastWrittenPos_;
  float lastWrittenAngle_ = 0;
  float worldZ_ = 0;  // kept: physics moves bodies in x and y only
  bool written_ = false;
  // The object's local pose when the body and it last agreed (see
  // teleportToTransform).
  Vec3 lastLocalPos_;
  Quat lastLocalRotation_;
  bool localWritten_ = false;
  bool parentCacheValid_ = false;
  Mat4 parentWorld_, parentInverse_;
  Quat parentRotation_;
  bool parentUnturned_ = false;  // parentRotation_ is exactly (0, 0, 0, 1)
  uint64_t parentVersion_ = 0;  // parent's worldVersion when parentWorld_ was compared
  // Whether a transform below this body's has an observer, as of these versions.
  bool observedBelow_ = false;
  uint64_t observedBelowHierarchy_ = 0, observedBelowObservers_ = 0;
  bool observedBelowValid_ = false;
  uint64_t dragStamp_ = 0;
  float kinematicRest_ = 0;  // seconds at rest while kinematic (see PhysicsWorld::restKinematics)
};

}  // namespace engine
