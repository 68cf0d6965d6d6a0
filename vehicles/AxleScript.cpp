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
  PointAwayFromWheel(t.position(), wheel->transform().position());
}

void AxleScript::PointAwayFromWheel(Vec3 own, Vec3 w) {
  Transform& t = transform();
  float angle = std::atan2(own.y - w.y, own.x - w.x) * kDegreesPerRadian;
  Transform* parent = t.parent();
  const Quat parentRotation = parent ? parent->rotation() : Quat::Identity();
  const Quat current = parent ? parentRotation * t.localRotation() : t.localRotation();
  Quat target;
  if (current.x == 0 && current.y == 0) {
    // A turn about z alone: its Euler x and y are zero, and Euler(0, 0, angle)
    // is exactly the half-angle quaternion, so the trigonometry of the
    // Euler round trip can be skipped without changing a bit of the result.
    const float h = angle * kDeg2Rad * 0.5f;
    target = Quat{0, 0, std::sin(h), std::cos(h)};
  } else {
    Vec3 euler = current.eulerAngles();
    target = Quat::Euler(euler.x, euler.y, angle);
  }
  // As Transform::setRotation, with the parent's rotation already at hand.
  t.setLocalRotation(parent ? parentRotation.inverse() * target : target);
}

void AxleScript::Update() { PointAwayFromWheel(); }

ENGINE_REGISTER_COMPONENT(AxleScript)

}  // namespace cragway
