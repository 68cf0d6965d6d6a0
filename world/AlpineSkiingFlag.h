#pragma once

// A slalom flag. The component sits on the pole, which stands on a breakable
// hinge and is held upright by a spring. A vehicle that hits it hard enough
// breaks the hinge: the spring lets go, the cloth pieces are thrown off with
// the speed of the hit and fly through everything, drifting towards or away
// from the viewer, and the whole flag is removed once it has left the screen.
// Off screen the cloth rests (kinematic) and the flag does no per-frame work.

#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace engine {
class Rigidbody2D;
class Transform;
}  // namespace engine

namespace cragway {

class LevelManager;

class AlpineSkiingFlag final : public engine::Component {
  ENGINE_COMPONENT(AlpineSkiingFlag)

  std::vector<engine::Ref<engine::Rigidbody2D>> flagSegments;  // the cloth pieces
  engine::PrefabRef flagDetachFX;
  engine::Ref<LevelManager> levelManager;   // plays `sfx` when the flag snaps off
  std::shared_ptr<engine::AudioClip> sfx;
  bool flagIsLoose = false;
  engine::Ref<engine::Transform> parentTransform;
  engine::Vec3 parentPos;
  engine::Vec2 flagReleaseForce;
  float sign = 1;  // −1 or +1: the loose pieces' drift along z

  // Whether the per-frame work runs (only while the flag is seen).
  bool updating() const { return updating_; }

  void Reflect(engine::Fields& f) override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnBecameVisible() override;
  void OnBecameInvisible() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;
  void OnJointBreak2D(engine::Joint2D& joint) override;

 private:
  void SetSegmentsKinematic(bool kinematic);
  void Release();
  bool updating_ = false;
  bool broken_ = false;  // the joint broke; the pieces are let go once its contacts are in
};

}  // namespace cragway
