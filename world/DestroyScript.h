#pragma once

// Self-removing effects. DestroyScript removes `objectToDestroy` when an
// animation event calls Destroy; DestroyScriptAfterTime removes its own
// object `timeTillDestroy` seconds of game time after it starts.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"

namespace cragway {

class DestroyScript final : public engine::Component {
  ENGINE_COMPONENT(DestroyScript)

  engine::Ref<engine::GameObject> objectToDestroy;

  void Reflect(engine::Fields& f) override;
  void Destroy();
};

class DestroyScriptAfterTime final : public engine::Component {
  ENGINE_COMPONENT(DestroyScriptAfterTime)

  float timeTillDestroy = 1;  // seconds

  void Reflect(engine::Fields& f) override;
  void Start() override;
};

}  // namespace cragway
