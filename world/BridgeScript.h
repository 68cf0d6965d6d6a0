#pragma once

// A rope bridge built when it is created: planks copied from a template,
// laid from `start` to `end` (the bridge's local coordinates) and hinged
// corner to corner, the first and the last hung from the world one plank
// height below the ends. The planks are light and heavily damped, so the
// bridge sags under a vehicle and settles back when it has passed. Off
// screen a settled bridge sleeps (a taut hinge chain never quite comes to
// rest by itself and would keep the solver busy); a touch wakes it.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"
#include "engine/physics2d/PhysicsMaterial2D.h"

namespace engine {
class GameObject;
class Renderer;
class Rigidbody2D;
}  // namespace engine

namespace cragway {

class BridgeScript final : public engine::Component {
  ENGINE_COMPONENT(BridgeScript)

  engine::Vec3 start{0, 0, 0};
  engine::Vec3 end{5, 0, 0};
  engine::PrefabRef segmentPrefab;               // a plank with a rigid body
  engine::PhysicsMaterial2DRef segmentMaterial;  // of the planks' box colliders
  float segmentMass = 0.04f;
  float segmentDrag = 3;

  // The planks, left to right (empty until built, or when the template is missing).
  const std::vector<engine::Ref<engine::Rigidbody2D>>& segments() const { return segments_; }

  static constexpr float kSettleSeconds = 3;  // after building, before it may be put to sleep

  // Whether a plank is seen by a camera.
  bool Visible() const;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;

 private:
  void Build();
  std::vector<engine::Ref<engine::Rigidbody2D>> segments_;
  std::vector<engine::Ref<engine::Renderer>> renderers_;
  double builtAt_ = 0;
  bool settled_ = false;  // put to sleep after building
  bool seen_ = false;     // seen by a camera last frame
};

}  // namespace cragway
