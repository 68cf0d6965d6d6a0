#pragma once

// A rowing boat that follows a target along x: it glides after the target's
// x (critically damped, `smoothTime`), rows (animator flag "row") while more
// than 3 units away, and turns about y to face the way it has to go (0
// degrees when the target lies left of it or level, 180 when right). The
// rowing animation (assets/animations/Boat.json) calls Splash at each stroke.

#include "engine/anim/Animator.h"
#include "engine/anim/ClipSampler.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"

namespace cragway {

class BoatAnimControl final : public engine::Component, public engine::IAnimationEventHandler {
  ENGINE_COMPONENT(BoatAnimControl)

  static constexpr float kRowDistance = 3;

  engine::Ref<engine::Transform> target;
  float smoothTime = 2, rotSmoothTime = 0.5f;
  float yVelocity = 0, yRotation = 0;  // smoothing velocities of x and of the angle
  float rotationTarget = 0;
  engine::Ref<engine::Animator> animator;
  engine::PrefabRef splashFX;

  // Critically damped approach of `current` to `target` (velocity kept in `velocity`).
  static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
  // The same for angles in degrees, the short way round.
  static float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
  void Splash();
  // The rowing animation's "Splash" event.
  void OnAnimationEvent(const std::string& function, int value) override;
};

}  // namespace cragway
