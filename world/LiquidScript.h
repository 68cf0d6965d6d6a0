#pragma once

// What the two pools of liquid share: the pool's rectangle (its top is the
// surface) and depth, its look, the trigger box that feeds its effector, and
// the splash a body throws when it hits the surface hard enough.
//
// The rectangle is in the pool object's local coordinates (x right, y up);
// the mesh has a top strip from z = +width/2 (back) to z = -width/2 (front,
// towards the viewer) and a front face down to the rectangle's bottom.
// Triangles wind clockwise as seen from their visible side, as the ground's.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Reflection.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace engine {
class BoxCollider2D;
class Collider2D;
class Mesh;
}  // namespace engine

namespace cragway {

class LevelManager;

class LiquidScript : public engine::Component {
  ENGINE_COMPONENT(LiquidScript)

  static constexpr float kSplashGapSeconds = 1;  // at most one splash per second per pool
  static constexpr float kMaxSplashSpeed = 15;   // the splash's largest start-speed multiplier

  engine::Rect rect{-1, -1, 2, 1};
  float width = 2.1f;
  std::shared_ptr<engine::Material> material;
  engine::PrefabRef waterSplashFX;
  engine::Ref<LevelManager> levelManager;
  std::shared_ptr<engine::AudioClip> sfx;
  float timeSinceSplash = 0;   // game time before which no further splash happens
  float impactThreshold = 5;   // minimum squared speed of a body for a splash

  float left() const { return rect.x; }
  float right() const { return rect.x + rect.width; }
  float bottom() const { return rect.y; }
  float top() const { return rect.y + rect.height; }

  // A splash when `other` (a collider with a body) enters at a squared speed
  // of at least impactThreshold and the gate is open. True when it splashed.
  bool Splash(engine::Collider2D& other);

  // Builds the pool: mesh, effector and trigger box.
  virtual void Build() = 0;

  void Reflect(engine::Fields& f) override;
  void Awake() override { Build(); }
  void OnTriggerEnter2D(engine::Collider2D& other) override;

 protected:
  LiquidScript() = default;
  // The object's mesh filter and renderer (added when missing) with `material`.
  void UseMesh(std::shared_ptr<engine::Mesh> mesh);
  // The object's box collider (added when missing, then sized to `rect`), a
  // trigger that feeds the effector.
  engine::BoxCollider2D& UseTriggerBox();
  // Whether the pool's renderer is seen by a camera.
  bool Visible() const;
};

}  // namespace cragway
