#pragma once

// The level camera until the presentation's camera exists: it follows the
// driver with a short lag, holds its x at the finish line and, once the
// finish is reached, rises over it.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace cragway {

class FollowCamera final : public engine::Component {
  ENGINE_COMPONENT(FollowCamera)

  // ---- authored ----
  engine::Vec3 offset{0, 1.5f, -10};  // camera position relative to the driver
  float followRate = 6;               // per second; higher follows more tightly

  // ---- set by the level manager ----
  engine::Ref<engine::GameObject> player;
  engine::Vec3 endPosition;
  bool finished = false;

  // Starts following `driver` (snapping to it) with the finish at `end`.
  void Follow(engine::GameObject* driver, engine::Vec3 end);
  // Where the camera is headed for the driver at `driverPosition`.
  engine::Vec3 Target(engine::Vec3 driverPosition) const;

  void Reflect(engine::Fields& f) override;
  void LateUpdate() override;
};

}  // namespace cragway
