/*
 * Rattles a part by giving its z angle a fresh random value each frame, while x and y keep the
 * angles captured in Start.
 */
#include "vehicles/VibratingPartScript.h"

#include <algorithm>

#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

void VibratingPartScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("MinRotationLimit", MinRotationLimit).field("MaxRotationLimit", MaxRotationLimit);
}

void VibratingPartScript::Start() { itemRotation = transform().localEulerAngles(); }

void VibratingPartScript::Update() {
  // The distribution needs its lower bound first, so limits entered in swapped order still work.
  const float lo = std::min(MinRotationLimit, MaxRotationLimit), hi = std::max(MinRotationLimit, MaxRotationLimit);
  const float z = std::uniform_real_distribution<float>(lo, hi)(rng_);
  transform().setLocalEulerAngles({itemRotation.x, itemRotation.y, z});
}

ENGINE_REGISTER_COMPONENT(VibratingPartScript)

}  // namespace cragway
