#pragma once

// The splash a pool throws when a body hits its surface hard: a burst of
// drops whose start speed grows with the impact, leaning against the body's
// direction of travel; it removes itself timeTillDestroy seconds later.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/render/ParticleSystem.h"

namespace cragway {

class WaterSplashFX final : public engine::Component {
  ENGINE_COMPONENT(WaterSplashFX)

  static constexpr float kSpeedPerImpact = 0.125f;
  static constexpr float kMaxSpeedMultiplier = 15;

  float timeTillDestroy = 1;  // seconds of game time
  float impact = 0;           // squared speed of the body, handed over by the pool
  engine::Ref<engine::ParticleSystem> particles;

  // min(impact x 0.125, 15).
  static float SpeedMultiplier(float impact);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
};

}  // namespace cragway
