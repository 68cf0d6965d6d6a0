// Collider2D: the shape of a body (the nearest Rigidbody2D at or above its
// object), or a static shape when there is none. Transform scale applies to
// the shape. Changing a property rebuilds the fixtures before the next step
// or query.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsMaterial2D.h"
#include "engine/core/Bounds.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace engine {

class Rigidbody2D;
class Effector2D;

// 2D affine map (x' = a x + c y + tx, y' = b x + d y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  float det() const { return a * d - b * c; }
  bool nearlyEquals(const Affine2& o, float eps = 1e-5f) const;
};

class Collider2D : public Component {
  ENGINE_COMPONENT(Collider2D)

  ~Collider2D() override;

  Vec2 offset() const { return offset_; }
  void setOffset(Vec2 o);
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool t);
  bool usedByEffector() const { return usedByEffector_; }
  void setUsedByEffector(bool u);
  // Used for the body's mass with Rigidbody2D::useAutoMass.
  float density() const { return density_; }
  void setDensity(float d);
  // The material of this collider; with none, the body's default (friction 0.4, bounciness 0).
  const PhysicsMaterial2DRef& sharedMaterial() const { return material_; }
  void setSharedMaterial(PhysicsMaterial2DRef m);
  float friction() const;
  float bounciness() const;

  Rigidbody2D* attachedRigidbody() const;
  // World bounds of the shape (empty when the collider is not in the world).
  Bounds bounds() const;
  int shapeCount() const;

  bool IsTouching(const Collider2D& other) const;
  bool IsTouchingLayers(uint32_t layerMask = Physics2D::AllLayers) const;
  bool OverlapPoint(Vec2 worldPoint) const;

  void Reflect(Fields& f) override;

  // ---- used by the physics layer ----
  const std::vector<b2Fixture*>& fixtures() const { return fixtures_; }
  int layer() const { return layer_; }
  Effector2D* effector() const { return effector_; }
  // Centre of the shape in world space (area weighted; edge midpoints for edges).
  Vec2 worldCentroid() const;
  // Rebuilds the fixtures before the next step or query.
  void markShapeDirty();

 protected:
  Collider2D() = default;
  void OnEnable() override;
  void OnDisable() override;

  // Appends the shapes (offset included) mapped by `toBody` from the
  // collider's local space into the frame of the body holding them.
  virtual void buildShapes(const Affine2& toBody, std::vector<b2Shape*>& out) const = 0;

 private:
  friend class PhysicsWorld;
  friend class Rigidbody2D;
  friend class Effector2D;
  void attach();   // make fixtures on the nearest body
  void detach();   // remove fixtures
  Rigidbody2D* findBody() const;
  Affine2 computeToBody(const Transform& bodyTransform) const;
  void poseChanged();
  void applyMaterial();
  void applyFilterAndEffector();

 protected:
  Vec2 offset_;
  bool isTrigger_ = false;
  bool usedByEffector_ = false;
  float density_ = 1;
  PhysicsMaterial2DRef material_;

 private:
  // run-time state
  Rigidbody2D* body_ = nullptr;  // attached body, null when static
  b2Body* b2body_ = nullptr;     // the body holding the fixtures (own static body when body_ is null)
  bool ownsBody_ = false;
  std::vector<b2Fixture*> fixtures_;
  Affine2 toBody_;
  Vec2 localCentroid_;  // in the holding body's frame
  Effector2D* effector_ = nullptr;
  int layer_ = 0;
  bool queued_ = false;
  bool posePending_ = false;
  uint64_t effectorStamp_ = 0;
  // Contact hooks (HookCollision, HookTrigger) on its object and its body's,
  // as of a hierarchy version and an attached body (see PhysicsWorld::HasListeners).
  uint32_t listenerHooks_ = 0;
  uint64_t listenersAt_ = ~uint64_t{0};
  const Rigidbody2D* listenersBody_ = nullptr;
};

}  // namespace engine
