/*
 * Shifts the centre of mass of its own body once in Awake, then each frame re-aims the arm about
 * z, leaving its x and y angles alone.
 */
#include "vehicles/DirtBikeScript.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace cragway {

using namespace engine;

void DirtBikeScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("rearWheelHandle", rearWheelHandle).field("rearWheel", rearWheel);
}

// A pivot one unit right of the wheel and one above it gives about 45 degrees.
float DirtBikeScript::ArmAngle(Vec3 arm, Vec3 wheel) { return std::atan2(arm.y - wheel.y, arm.x - wheel.x) * 57.32f; }

void DirtBikeScript::Awake() {
  if (auto* body = GetComponent<Rigidbody2D>()) {
    const Vec2 c = body->centerOfMass();
    body->setCenterOfMass({c.x, c.y - kCenterOfMassDrop});
  }
}

void DirtBikeScript::Update() {
  Transform* arm = rearWheelHandle.get();
  Transform* wheel = rearWheel.get();
  if (!arm || !wheel) return;
  const Vec3 e = arm->eulerAngles();
  arm->setEulerAngles({e.x, e.y, ArmAngle(arm->position(), wheel->position())});
}

ENGINE_REGISTER_COMPONENT(DirtBikeScript)

}  // namespace cragway
