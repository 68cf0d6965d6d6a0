// Conversion from the world to the ghost grid.
#pragma once

#include "engine/core/Transform.h"
#include "ghosts/GhostPosition.h"

namespace cragway {

class GhostHelper {
 public:
  // x and y times 100, truncated toward zero; r the z Euler angle truncated.
  static GhostPosition GetGhostPosition(const engine::Transform& transform);
  static GhostPosition FromWorld(engine::Vec3 position, float zDegrees);
  // rotation.eulerAngles().z, to the bit, without the x and y angles.
  static float ZDegrees(const engine::Quat& rotation);
};

}  // namespace cragway
