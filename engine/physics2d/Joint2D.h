// Joint2D: joins the body of its object (the nearest Rigidbody2D at or above
// it) to `connectedBody`, or to the world when that is null. Anchors are in
// the local space of the joint's object (scale applied); the connected anchor
// is in the connected object's local space, or world coordinates when joined
// to the world.
//
// A joint whose reaction force exceeds breakForce, or whose reaction torque
// exceeds breakTorque, breaks after that step: it leaves the simulation, its
// object's components get OnJointBreak2D once, and the component is destroyed.
#pragma once

#include <limits>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics2d/Rigidbody2D.h"

class b2Body;
class b2Joint;

namespace engine {

class Joint2D : public Component {
  ENGINE_COMPONENT(Joint2D)

  ~Joint2D() override;

  Rigidbody2D* attachedRigidbody() const;
  Rigidbody2D* connectedBody() const { return connectedBody_.get(); }
  void setConnectedBody(Rigidbody2D* body);
  // Whether the two joined bodies collide with each other (default false).
  bool enableCollision() const { return enableCollision_; }
  void setEnableCollision(bool v);
  float breakForce() const { return breakForce_; }
  void setBreakForce(float f);
  float breakTorque() const { return breakTorque_; }
  void setBreakTorque(float t);

  // Reaction of the last step (force in newtons, torque in newton metres).
  Vec2 reactionForce() const;
  float reactionTorque() const;
  Vec2 GetReactionForce(float timeStep) const;
  float GetReactionTorque(float timeStep) const;

  // True while the joint is in the simulation.
  bool isActive() const { return joint_ != nullptr; }

  void Reflect(Fields& f) override;

  // ---- used by the physics layer ----
  b2Joint* joint() const { return joint_; }
  void markDirty();
  void onBodyMassChanged();

 protected:
  Joint2D() = default;
  void OnEnable() override;
  void OnDisable() override;

  // Makes the Box2D joint between the two bodies (b is the connected body or
  // the world's ground body).
  virtual b2Joint* createJoint(b2Body* a, b2Body* b) = 0;
  virtual void massChanged() {}
  b2Joint* joint_ = nullptr;

 private:
  friend class PhysicsWorld;
  bool tryCreate();
  void destroyJoint();

  Ref<Rigidbody2D> connectedBody_;
  bool enableCollision_ = false;
  float breakForce_ = std::numeric_limits<float>::infinity();
  float breakTorque_ = std::numeric_limits<float>::infinity();

  bool queued_ = false;
  bool broken_ = false;
  Rigidbody2D* ownBody_ = nullptr;

 public:
  // for the break watch list
  int32_t watchSlot_ = -1;
};

// Joints with one anchor on each body.
class AnchoredJoint2D : public Joint2D {
  ENGINE_COMPONENT(AnchoredJoint2D)

  Vec2 anchor() const { return anchor_; }
  void setAnchor(Vec2 a);
  Vec2 connectedAnchor() const { return connectedAnchor_; }
  // Setting the connected anchor switches its automatic placement off.
  void setConnectedAnchor(Vec2 a);
  // When on, the connected anchor is placed where the anchor is when the joint is made.
  bool autoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor_; }
  void setAutoConfigureConnectedAnchor(bool v);

  void Reflect(Fields& f) override;

 protected:
  AnchoredJoint2D() = default;
  // World positions of the two anchors (placing the connected one first when automatic).
  void resolveAnchors(Vec2& worldA, Vec2& worldB);

  Vec2 anchor_;
  Vec2 connectedAnchor_;
  bool autoConfigureConnectedAnchor_ = true;
};

}  // namespace engine
