#pragma once

// Thin structures of constant thickness (planks, piers): from the surface
// polyline a closed polygon collider `dockThicknes` thick below the line,
// solid from every side, and a mesh with a top, a front face, an underside
// and both end faces.

#include "world/TerrainScript.h"

namespace cragway {

class DockScript final : public TerrainPiece {
  ENGINE_COMPONENT(DockScript)

  static constexpr int rowCount = 6;
  static constexpr int topRowCount = 2;

  float dockThicknes = 0.4f;

  // `p2` moved by `thickness` at right angles to the segment from `p1`
  // (below it when the points run left to right).
  static engine::Vec2 Outline(engine::Vec2 p1, engine::Vec2 p2, float thickness);

  // Builds collider and mesh; the argument does not matter for a dock.
  void Setup(bool createCollider) override;
  void Reflect(engine::Fields& f) override;
  void Start() override;
};

}  // namespace cragway
