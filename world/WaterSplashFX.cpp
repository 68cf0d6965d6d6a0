/*
 * Scales a splash's particle speed by its impact, strips all rotation but the z lean, and
 * schedules the object's removal.
 */
#include "world/WaterSplashFX.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

// A body at speed 8 has impact 64, giving 8; the cap takes over from impact 120.
float WaterSplashFX::SpeedMultiplier(float e) { return std::min(e * kSpeedPerImpact, kMaxSpeedMultiplier); }

void WaterSplashFX::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("timeTillDestroy", timeTillDestroy);
}

void WaterSplashFX::Awake() { particles = gameObject().GetComponentInChildren<ParticleSystem>(true); }

void WaterSplashFX::Start() {
  // Without a particle system the object is still destroyed on time.
  if (ParticleSystem* ps = particles.get()) ps->startSpeedMultiplier = SpeedMultiplier(impact);
  // Only the lean about z stays.
  const Vec3 e = transform().eulerAngles();
  transform().setEulerAngles({0, 0, e.z});
  Object::Destroy(&gameObject(), timeTillDestroy);
}

ENGINE_REGISTER_COMPONENT(WaterSplashFX)

}  // namespace cragway
