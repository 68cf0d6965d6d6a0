#include "ghosts/GhostHelper.h"

#include <algorithm>
#include <cmath>

namespace cragway {

GhostPosition GhostHelper::FromWorld(engine::Vec3 p, float zDegrees) {
  return {static_cast<int64_t>(static_cast<double>(p.x) * 100.0), static_cast<int64_t>(static_cast<double>(p.y) * 100.0),
          static_cast<int64_t>(zDegrees)};
}

float GhostHelper::ZDegrees(const engine::Quat& rotation) {
  // The steps of Quat::eulerAngles for z, in the same order; the x and y
  // angles it also works out (an asin and an atan2) are not needed here.
  const engine::Quat q = rotation.normalized();
  const float sinx = std::clamp(2.0f * (q.w * q.x - q.y * q.z), -1.0f, 1.0f);
  if (std::fabs(sinx) > 0.99999f) return 0;  // gimbal lock: z is folded into y
  const float ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
  float r = std::fmod(ez * engine::kRad2Deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

GhostPosition GhostHelper::GetGhostPosition(const engine::Transform& t) { return FromWorld(t.position(), ZDegrees(t.rotation())); }

}  // namespace cragway
