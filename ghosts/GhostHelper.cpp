#include "ghosts/GhostHelper.h"

namespace cragway {

GhostPosition GhostHelper::FromWorld(engine::Vec3 p, float zDegrees) {
  return {static_cast<int64_t>(static_cast<double>(p.x) * 100.0), static_cast<int64_t>(static_cast<double>(p.y) * 100.0),
          static_cast<int64_t>(zDegrees)};
}

GhostPosition GhostHelper::GetGhostPosition(const engine::Transform& t) {
  return FromWorld(t.position(), t.eulerAngles().z);
}

}  // namespace cragway
