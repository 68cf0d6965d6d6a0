#pragma once

// A still pool of water: everything inside it is pushed gently upwards
// against a drag, so vehicles wade through and light bodies bob up. Drawn as
// a top strip and a front face.

#include "world/LiquidScript.h"

namespace cragway {

class WaterScript final : public LiquidScript {
  ENGINE_COMPONENT(WaterScript)

  float forceMagnitude = 0.15f;  // upward force on bodies inside
  float drag = 0.75f;            // linear drag on bodies inside

  // The pool's eight-vertex mesh (top strip, front face) from rect and width.
  static std::shared_ptr<engine::Mesh> BuildMesh(const engine::Rect& rect, float width);

  void Reflect(engine::Fields& f) override;
  void Build() override;
};

}  // namespace cragway
