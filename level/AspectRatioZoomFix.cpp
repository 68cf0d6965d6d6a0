#include "level/AspectRatioZoomFix.h"

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(AspectRatioZoomFix)

void AspectRatioZoomFix::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("zoom16_9", zoom16_9);
}

float AspectRatioZoomFix::DepthCorrection(float zoom, float aspect) {
  // Beyond 1.8 the correction is damped hard: very wide screens would
  // otherwise pull the camera into the scenery.
  const float factor = aspect > 1.8f ? (aspect - 1.8f) * 0.15f : 1.0f;
  return zoom * (16.0f / 9.0f - aspect) * factor;
}

void AspectRatioZoomFix::Start() {
  const float aspect = static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
  engine::Vec3 p = transform().position();
  p.z += DepthCorrection(zoom16_9, aspect);
  transform().setPosition(p);
}

}  // namespace cragway
