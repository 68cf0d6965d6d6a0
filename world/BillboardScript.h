#pragma once

// A distance sign: shows how far the finish lies from the sign, rounded up
// to `precision` metres ("1300m"), as the level manager measures distances.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/render/TextMesh.h"
#include "level/LevelManager.h"

namespace cragway {

class BillboardScript final : public engine::Component {
  ENGINE_COMPONENT(BillboardScript)

  engine::Ref<LevelManager> levelManager;
  float precision = 100;  // metres
  engine::Ref<engine::TextMesh> distanceText;

  // The text for `remaining` metres to go.
  static std::string Format(float remaining, float precision);

  void Reflect(engine::Fields& f) override;
  void Start() override;
};

}  // namespace cragway
