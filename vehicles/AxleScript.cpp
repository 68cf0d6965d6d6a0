#include "vehicles/AxleScript.h"

#include <cmath>

#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

void AxleScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("wheel", wheel);
}

void AxleScript::PointAwayFromWheel() {
  if (!wheel) return;
  Transform& t = transform();
  Vec3 own = t.position(), w = wheel->transform().position();
  float angle = std::atan2(own.y - w.y, own.x - w.x) * kDegreesPerRadian;
  Vec3 euler = t.eulerAngles();
  t.setEulerAngles({euler.x, euler.y, angle});
}

void AxleScript::Update() { PointAwayFromWheel(); }

ENGINE_REGISTER_COMPONENT(AxleScript)

}  // namespace cragway
