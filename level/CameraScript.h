#pragma once

// The level camera: follows the driver with a lag that shortens the further
// it falls behind, pulls back while it lags, holds its x at the finish line
// and, once the finish is reached, rises over it. Perspective levels place
// the camera and the sky backdrop by the screen's aspect ratio; orthographic
// ones size the view by it.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace engine {
class Camera;
}

namespace cragway {

class CameraScript final : public engine::Component {
  ENGINE_COMPONENT(CameraScript)

  static constexpr float kFieldOfView = 25.0f;

  // ---- set by the level manager ----
  engine::Ref<engine::GameObject> player;  // the driver
  engine::Vec3 endPosition;                // the finish
  bool finished = false;

  // ---- authored ----
  bool perspective = false;
  engine::Vec3 offset;  // camera position relative to the driver
  engine::Vec3 cameraPosA{9.5f, 2.0f, -17.5f};
  engine::Vec3 cameraPosB{11.5f, 2.5f, -29.0f};
  engine::Vec3 bgScaleA{4.6f, 4.6f, 4.1f};
  engine::Vec3 bgScaleB{2.4f, 2.4f, 2.1f};
  engine::Ref<engine::GameObject> bgTexture;  // "sky_texture" when not authored

  // ---- own state ----
  engine::Vec3 smoothPosition;
  float aspectOffset = 0;

  // Starts following `driver` (placing the camera at it) with the finish at `end`.
  void Follow(engine::GameObject* driver, engine::Vec3 end);
  // Where the camera heads for the driver at `driverPosition`.
  engine::Vec3 Target(engine::Vec3 driverPosition) const;
  // One smoothing step of `dt` seconds toward `target` from `current`.
  engine::Vec3 Step(engine::Vec3 current, engine::Vec3 target, float dt) const;

  // The common smooth-damp step (a critically damped spring) from `current`
  // toward `target`; `velocity` is read and updated.
  static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);

  void Reflect(engine::Fields& f) override;
  void Start() override;
  void FixedUpdate() override;

 private:
  void Place();
  // Shifts `offset` sideways and up or down so that the driver stays well
  // inside the view of `camera` at this screen's aspect ratio.
  void KeepDriverInView(engine::Camera& camera);
};

}  // namespace cragway
