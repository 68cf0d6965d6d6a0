#pragma once

// A decorative oil pump beside the oil pools: the motor turns, the beam
// (`balast`) rocks and the `handle` follows, the slower half of the stroke
// sped up. Far pumps (distanceIndex 2..4) are drawn smaller with their own
// texture set. It animates only while a camera sees it.

#include <random>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"

namespace cragway {

class OilPump final : public engine::Component {
  ENGINE_COMPONENT(OilPump)

  static constexpr float kPi = 3.14159265f;

  engine::Ref<engine::GameObject> balast, handle, motor;
  int32_t distanceIndex = 1;  // which texture set and size
  float animationTime = 0;    // t, radians of the stroke

  // One frame of `frameTime` seconds from t (wrapping at 2 pi).
  static float Advance(float t, float frameTime);
  // The parts' angles about z (degrees) at t.
  static float MotorAngle(float t) { return -t * 57.29578f; }
  static float BalastAngle(float t);
  static float HandleAngle(float t);

  void Reflect(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnBecameVisible() override { setEnabled(true); }
  void OnBecameInvisible() override { setEnabled(false); }

 private:
  void UseTextureSet(engine::GameObject& part);
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace cragway
