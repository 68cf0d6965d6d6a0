#pragma once

// A place for one coin inside a coin group; the coin spawner decides which
// coin (if any) it gets.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class LevelManager;
class CoinScript;

class CoinPlaceholder final : public engine::Component {
  ENGINE_COMPONENT(CoinPlaceholder)

  // Creates a coin from `coinTemplate` as a child at the local origin,
  // named after the template's object, a space and the value, worth `value`
  // and reporting to `levelManager`. Null when the template has no CoinScript.
  CoinScript* Spawn(LevelManager& levelManager, const engine::Prefab& coinTemplate, int32_t value);
};

}  // namespace cragway
