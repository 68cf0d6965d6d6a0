// PolygonCollider2D: one closed outline (either winding, concave allowed),
// split into convex pieces of at most 8 vertices.
#pragma once

#include <vector>

#include "engine/physics2d/Collider2D.h"

namespace engine {

class PolygonCollider2D final : public Collider2D {
  ENGINE_COMPONENT(PolygonCollider2D)

  const std::vector<Vec2>& points() const { return points_; }
  void setPoints(std::vector<Vec2> pts);
  // Convex pieces the outline was split into (for tools and tests).
  int pieceCount() const;
  void Reflect(Fields& f) override;

 protected:
  void buildShapes(const Affine2& toBody, std::vector<b2Shape*>& out) const override;

 private:
  std::vector<Vec2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  mutable std::vector<std::vector<Vec2>> pieces_;
  mutable bool piecesValid_ = false;
};

}  // namespace engine
