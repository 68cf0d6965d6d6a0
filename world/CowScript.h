#pragma once

// A cow in the field: it stands still until first seen, then under physics;
// it takes seven bumps of any kind and is replaced by its debris on the eighth.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace engine {
class Rigidbody2D;
}  // namespace engine

namespace cragway {

class LevelManager;

class CowScript final : public engine::Component {
  ENGINE_COMPONENT(CowScript)

  static constexpr int kHitsToSmash = 8;

  engine::PrefabRef spawnPrefab;
  engine::Ref<LevelManager> levelManager;
  std::shared_ptr<engine::AudioClip> sfx;
  int collisionCount = 0;
  engine::Ref<engine::Rigidbody2D> rb;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnBecameVisible() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;
};

}  // namespace cragway
