// Effector2D: acts on bodies touching the colliders of its object that have
// usedByEffector set. By default it acts on every collider whose layer
// collides with the effector's; with useColliderMask, on the layers of
// colliderMask instead.
#pragma once

#include <cstdint>

#include "engine/core/Component.h"

namespace engine {

class Collider2D;

class Effector2D : public Component {
  ENGINE_COMPONENT(Effector2D)

  bool useColliderMask() const { return useColliderMask_; }
  void setUseColliderMask(bool v);
  uint32_t colliderMask() const { return colliderMask_; }
  void setColliderMask(uint32_t m);

  void Reflect(Fields& f) override;

  // ---- used by the physics layer ----
  enum class Kind { Platform, Area, Buoyancy };
  virtual Kind kind() const = 0;
  // Whether the effector acts on colliders of `layer` (matrix or own mask).
  bool affectsLayer(int myLayer, int layer) const;

 protected:
  Effector2D() = default;
  void OnEnable() override;
  void OnDisable() override;
  // Rebuilds the fixtures of the colliders it uses.
  void refreshColliders();

  bool useColliderMask_ = false;
  uint32_t colliderMask_ = 0xFFFFFFFFu;

 private:
  friend class PhysicsWorld;
  friend class Collider2D;
  int32_t slot_ = -1;
};

}  // namespace engine
