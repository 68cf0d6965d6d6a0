/*
 * Turns the object from the render callback, scaled by frame time: at -100 degrees per second a
 * frame of 0.02 s turns it by -2 degrees.
 */
#include "world/RotatorScript.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

void RotatorScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("rotationSpeed", rotationSpeed);
}

void RotatorScript::OnWillRenderObject() {
  const uint64_t frame = Time::frameCount();
  if (frame == lastFrame_) return;
  lastFrame_ = frame;
  transform().Rotate(rotationSpeed * Time::deltaTime(), true);
}

ENGINE_REGISTER_COMPONENT(RotatorScript)

}  // namespace cragway
