#pragma once

// Moves its object (a camera) along the view axis once at start so that
// screens wider or narrower than 16:9 frame the level alike.

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace cragway {

class AspectRatioZoomFix final : public engine::Component {
  ENGINE_COMPONENT(AspectRatioZoomFix)

  // Depth change per unit of aspect ratio short of 16:9.
  float zoom16_9 = 0;

  // The depth change for a screen of aspect ratio `aspect` (width / height).
  static float DepthCorrection(float zoom16_9, float aspect);

  void Reflect(engine::Fields& f) override;
  void Start() override;
};

}  // namespace cragway
