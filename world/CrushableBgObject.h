#pragma once

// A background prop (a fence, a snowman) that any moving body crushes
// through its trigger: a fast body (squared speed above 60) at once, two
// slower ones (above 10) on the second. Crushing throws the body back the
// way it came, plays the sound and leaves the debris.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class LevelManager;

class CrushableBgObject final : public engine::Component {
  ENGINE_COMPONENT(CrushableBgObject)

  static constexpr float kCrushAtOnce = 60;  // squared speeds
  static constexpr float kCountedHit = 10;
  static constexpr float kPushBack = 50;

  engine::PrefabRef spawnPrefab;
  std::shared_ptr<engine::AudioClip> sfx;
  engine::Ref<LevelManager> levelManager;
  int collisionCount = 0;
  bool destroyed = false;

  void Reflect(engine::Fields& f) override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;
};

}  // namespace cragway
