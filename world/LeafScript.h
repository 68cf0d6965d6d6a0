#pragma once

// Keeps a falling-leaves (or snow) emitter just ahead of the camera, so the
// particles, which live in world space, drift through the view wherever the
// ride goes.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace cragway {

class LeafScript final : public engine::Component {
  ENGINE_COMPONENT(LeafScript)

  static constexpr float kAhead = 4;  // world units right of the camera

  engine::Ref<engine::Transform> cameraPosition;

  void Start() override;
  void FixedUpdate() override;
};

}  // namespace cragway
