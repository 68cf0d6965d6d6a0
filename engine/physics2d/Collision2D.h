// Collision2D: what a collision callback receives. Seen from the receiver:
// `collider`, `rigidbody` and `gameObject` are the other party's;
// `otherCollider` and `otherRigidbody` are the receiver's own. Contact
// normals point from the other collider towards the receiver's.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

class Collider2D;
class Rigidbody2D;
class GameObject;
class Transform;

struct ContactPoint2D {
  Vec2 point;
  Vec2 normal;
  float separation = 0;
  float normalImpulse = 0;
  float tangentImpulse = 0;
};

class Collision2D {
 public:
  static constexpr int kMaxContacts = 8;

  Collider2D* collider() const { return collider_; }
  Collider2D* otherCollider() const { return otherCollider_; }
  Rigidbody2D* rigidbody() const { return rigidbody_; }
  Rigidbody2D* otherRigidbody() const { return otherRigidbody_; }
  GameObject* gameObject() const;
  Transform* transform() const;
  // Velocity of the receiver's collider relative to the other at the first
  // contact point; for an enter it is taken before the impact is resolved.
  Vec2 relativeVelocity() const { return relativeVelocity_; }
  int contactCount() const { return contactCount_; }
  const ContactPoint2D& GetContact(int i) const { return contacts_[i]; }
  const ContactPoint2D* contacts() const { return contacts_; }

  // The same collision as the other party sees it.
  Collision2D Mirrored() const;

 private:
  friend class PhysicsWorld;
  Collider2D* collider_ = nullptr;
  Collider2D* otherCollider_ = nullptr;
  Rigidbody2D* rigidbody_ = nullptr;
  Rigidbody2D* otherRigidbody_ = nullptr;
  Vec2 relativeVelocity_;
  int contactCount_ = 0;
  ContactPoint2D contacts_[kMaxContacts];
};

}  // namespace engine
