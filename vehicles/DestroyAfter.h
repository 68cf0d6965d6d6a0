#pragma once

// Removes its object a while after it starts (one-shot effects such as the
// head smash).

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace cragway {

class DestroyAfter final : public engine::Component {
  ENGINE_COMPONENT(DestroyAfter)

  float lifetime = 2;  // seconds of game time

  void Reflect(engine::Fields& f) override;
  void Start() override;
};

}  // namespace cragway
