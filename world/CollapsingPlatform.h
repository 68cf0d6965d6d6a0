#pragma once

// A platform that gives way under the vehicle: the vehicle's first touch
// (a solid contact, or entering its trigger) gives it a falling body and
// shows the detach effect; `waitSeconds` later it is removed, with the
// destroy effect and its sound when it is on screen then. A falling platform
// ignores further touches.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneIO.h"

namespace engine {
class Renderer;
class Rigidbody2D;
}  // namespace engine

namespace cragway {

class LevelManager;

class CollapsingPlatform final : public engine::Component {
  ENGINE_COMPONENT(CollapsingPlatform)

  engine::PrefabRef platformDetachFX, platformDestroyFX;  // either may be none
  engine::Ref<LevelManager> levelManager;
  std::shared_ptr<engine::AudioClip> audioClip;
  engine::Ref<engine::Renderer> platform;  // the first child's renderer, or its own
  float waitSeconds = 1;
  engine::Ref<engine::Rigidbody2D> rb;     // none until it falls

  bool falling() const { return static_cast<bool>(rb); }

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

 private:
  void Detach(float drag, float mass);
  engine::Routine Collapse();
  void PlayClip();
};

}  // namespace cragway
