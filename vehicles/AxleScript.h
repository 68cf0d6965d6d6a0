#pragma once

// Display helpers that keep a drawn axle arm and a drawn spring lined up
// with their wheel every frame. They only move pictures; the physics lives
// in the bodies and joints.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace cragway {

class AxleScript : public engine::Component {
  ENGINE_COMPONENT(AxleScript)

  // Degrees per radian as the arms have always been drawn with (slightly
  // more than 180 / pi).
  static constexpr float kDegreesPerRadian = 57.32f;

  engine::Ref<engine::GameObject> wheel;

  void Reflect(engine::Fields& f) override;
  void Update() override;

 protected:
  // Turns this object about z so that its +x points from the wheel to it.
  void PointAwayFromWheel();
  // The same with both world positions already known.
  void PointAwayFromWheel(engine::Vec3 own, engine::Vec3 wheelPosition);
};

}  // namespace cragway
