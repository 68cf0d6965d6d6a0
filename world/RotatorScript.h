#pragma once

// A spinning prop (windmill sails, a wheel): turns in its own frame only in
// the frames a camera draws it, so it costs nothing off screen.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace cragway {

class RotatorScript final : public engine::Component {
  ENGINE_COMPONENT(RotatorScript)

  engine::Vec3 rotationSpeed{0, 0, -100};  // degrees per second about x, y, z

  void Reflect(engine::Fields& f) override;
  void OnWillRenderObject() override;

 private:
  uint64_t lastFrame_ = ~uint64_t{0};  // turned once per frame however many cameras draw it
};

}  // namespace cragway
