// BuoyancyEffector2D: a fluid below surfaceLevel (a height in the effector's
// local space) inside its trigger colliders. Each overlapping circle or
// polygon gets density x submerged area x -gravity at the submerged
// centroid, and drag in proportion to its submerged area.
#pragma once

#include "engine/physics2d/Effector2D.h"

namespace engine {

class BuoyancyEffector2D final : public Effector2D {
  ENGINE_COMPONENT(BuoyancyEffector2D)

  float surfaceLevel = 0;
  float density = 1;
  float linearDrag = 1;
  float angularDrag = 1;
  // Flow: a horizontal-ish push of flowMagnitude at flowAngle degrees (world).
  float flowAngle = 0;
  float flowMagnitude = 0;

  // World height of the surface.
  float worldSurfaceLevel() const;

  void Reflect(Fields& f) override;
  Kind kind() const override { return Kind::Buoyancy; }
};

}  // namespace engine
