#pragma once

// A rattling part (an exhaust, a loose panel): every frame its local
// rotation about z jumps to a random angle between the limits.

#include <random>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace cragway {

class VibratingPartScript final : public engine::Component {
  ENGINE_COMPONENT(VibratingPartScript)

  float MinRotationLimit = -2, MaxRotationLimit = 2;  // degrees
  engine::Vec3 itemRotation;                          // local Euler angles at start

  void Reflect(engine::Fields& f) override;
  void Start() override;
  void Update() override;

 private:
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace cragway
