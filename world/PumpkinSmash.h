#pragma once

// A pumpkin by the track. It rests until first seen, then falls under
// physics; on screen a hard knock (squared relative speed above
// `destroyVelocety`) smashes it at once, and two lighter knocks (above 40)
// smash it on the second. Off screen it never breaks.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace engine {
class Renderer;
class Rigidbody2D;
}  // namespace engine

namespace cragway {

class LevelManager;

class PumpkinSmash final : public engine::Component {
  ENGINE_COMPONENT(PumpkinSmash)

  static constexpr float kLightHit = 40;  // squared speed that counts a knock

  engine::PrefabRef spawnPrefab;
  engine::Ref<LevelManager> levelManager;
  std::shared_ptr<engine::AudioClip> sfx;
  float destroyVelocety = 250;  // squared speed that smashes at once
  int collisionCount = 0;
  engine::Ref<engine::Rigidbody2D> rb;
  engine::Ref<engine::Renderer> renderer;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnBecameVisible() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;

 private:
  bool smashed_ = false;
};

}  // namespace cragway
