/*
 * Keeps the camera at an offset from the driver, with its x capped at the finish. Follow jumps
 * straight to that target, while LateUpdate covers a fraction of the remaining distance each
 * frame.
 */
#include "level/FollowCamera.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

using namespace engine;

namespace cragway {

void FollowCamera::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("offset", offset);
  f.field("followRate", followRate);
}

void FollowCamera::Follow(GameObject* driver, Vec3 end) {
  player.reset(driver);
  endPosition = end;
  if (driver) transform().setPosition(Target(driver->transform().position()));
}

Vec3 FollowCamera::Target(Vec3 driverPosition) const {
  Vec3 target = driverPosition + offset;
  if (target.x > endPosition.x) {
    target.x = endPosition.x;
    if (finished) target.y = endPosition.y + 2;
  }
  return target;
}

void FollowCamera::LateUpdate() {
  GameObject* driver = player.get();
  if (!driver) return;
  Vec3 now = transform().position();
  Vec3 target = Target(driver->transform().position());
  // The exponential keeps the lag independent of frame rate: at rate 6, two steps of 1/60 s (k
  // about 0.095) close as much as one of 1/30 s (0.181).
  float k = 1 - std::exp(-followRate * Time::deltaTime());
  transform().setPosition(now + (target - now) * k);
}

ENGINE_REGISTER_COMPONENT(FollowCamera)

}  // namespace cragway
