// EdgeCollider2D: an open polyline, solid from both sides. Used by a one-way
// PlatformEffector2D it is solid only from the effector's side.
#pragma once

#include <vector>

#include "engine/physics2d/Collider2D.h"

namespace engine {

class EdgeCollider2D final : public Collider2D {
  ENGINE_COMPONENT(EdgeCollider2D)

  const std::vector<Vec2>& points() const { return points_; }
  void setPoints(std::vector<Vec2> pts);
  int pointCount() const { return static_cast<int>(points_.size()); }
  void Reflect(Fields& f) override;

 protected:
  void buildShapes(const Affine2& toBody, std::vector<b2Shape*>& out) const override;

 private:
  std::vector<Vec2> points_{{-0.5f, 0}, {0.5f, 0}};
};

}  // namespace engine
