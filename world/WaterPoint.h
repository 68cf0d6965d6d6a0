#pragma once

// One sprung point of an oil surface. A body entering its trigger circle
// moves it: a body falling in (v.y <= -0.2) pulls it down with it, a body
// rolling across or rising kicks it up in proportion to its horizontal
// speed. The springs then carry the disturbance along the surface.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace engine {
class Collider2D;
}

namespace cragway {

class WaterPoint final : public engine::Component {
  ENGINE_COMPONENT(WaterPoint)

  static constexpr float kFallingSpeed = -0.2f;
  static constexpr float kKickPerSpeed = 0.15f;

  engine::Ref<engine::Rigidbody2D> body;

  // The point's new velocity when a body moving at `v` enters it.
  static engine::Vec2 Reaction(engine::Vec2 v);

  void Awake() override;
  void OnTriggerEnter2D(engine::Collider2D& other) override;
};

}  // namespace cragway
