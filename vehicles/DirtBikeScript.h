#pragma once

// The motorbike's swing arm. It sits on the arm's own body (the rear axle,
// hinged to the frame), whose centre of mass it lowers by 0.1 towards the
// axle, and every frame turns the arm's picture so that it points from the
// rear wheel to its pivot, however far the suspension travels. (On the
// chassis the drop would be undone: the vehicle sets the chassis' centre of
// mass from its suspension upgrade.)

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace cragway {

class DirtBikeScript final : public engine::Component {
  ENGINE_COMPONENT(DirtBikeScript)

  static constexpr float kCenterOfMassDrop = 0.1f;

  engine::Ref<engine::Transform> rearWheelHandle;  // the swing arm
  engine::Ref<engine::Transform> rearWheel;

  // The arm's angle about z (degrees) for its pivot at `arm` and the wheel at `wheel`.
  static float ArmAngle(engine::Vec3 arm, engine::Vec3 wheel);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
};

}  // namespace cragway
