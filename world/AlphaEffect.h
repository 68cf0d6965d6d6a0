#pragma once

// The camera fade: every image the camera renders is drawn through a
// material of `shader` that blends it towards the camera's background colour
// ("_Background") by `alpha` ("_Alpha": 1 shows the image, 0 only the
// background). Animations fade a level in and out through `alpha`.

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"

namespace cragway {

class AlphaEffect final : public engine::Component {
  ENGINE_COMPONENT(AlphaEffect)

  float alpha = 1;
  std::string shader = "Hidden/AlphaFade";
  std::shared_ptr<engine::Material> material;  // made at run time, never saved

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  void UpdateMaterial();
  engine::Ref<engine::Camera> camera_;
};

}  // namespace cragway
