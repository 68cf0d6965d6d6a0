#pragma once

// A two-layer background that stays on screen with the camera while its
// layers drift back against the camera's travel: the near layer (`bg1`) at
// 0.3 and the far layer (`bg2`) at 0.1 of it, both placed from the near
// layer's starting position (their depth comes from what they hold).

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"

namespace cragway {

class ParallaxBackground final : public engine::Component {
  ENGINE_COMPONENT(ParallaxBackground)

  static constexpr float kNearFactor = 0.3f;
  static constexpr float kFarFactor = 0.1f;

  engine::Ref<engine::GameObject> bg1, bg2;  // near, far
  engine::Ref<engine::Camera> sceneCamera;   // the main camera unless authored
  engine::Vec3 cameraStartPos, bg1StartPos;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void Update() override;
};

}  // namespace cragway
