#pragma once

// A prop that bursts the moment the vehicle drives into its trigger.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class LevelManager;

class ExplodeOnTouch final : public engine::Component {
  ENGINE_COMPONENT(ExplodeOnTouch)

  engine::PrefabRef spawnPrefab;
  engine::Ref<LevelManager> levelManager;
  std::shared_ptr<engine::AudioClip> sfx;

  void Reflect(engine::Fields& f) override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;

 private:
  bool exploded_ = false;
};

}  // namespace cragway
