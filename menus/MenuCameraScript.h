#pragma once

// A camera that follows a scrolling image: while shown, the camera's world x
// position is -0.0114 times the image holder's local x position (y and z
// kept), so a picture scrolled in the interface moves the scenery behind
// it. The camera is switched on when this is shown and off when it is hidden.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"

namespace cragway {

class MenuCameraScript final : public engine::Component {
  ENGINE_COMPONENT(MenuCameraScript)

  static constexpr float Factor = -0.0114f;

  engine::Ref<engine::GameObject> imageHolder;  // its local x position is followed
  engine::Ref<engine::Camera> camera;

  void Reflect(engine::Fields& f) override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Place();
};

}  // namespace cragway
