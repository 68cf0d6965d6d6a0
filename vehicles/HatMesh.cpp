#include "vehicles/HatMesh.h"

#include <algorithm>

namespace cragway {

using namespace engine;

void HatMesh::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("shape", shape).field("stretch", stretch).field("lean", lean);
}

void HatMesh::Awake() {
  restScale_ = target().localScale();
  restEuler_ = target().localEulerAngles();
  // Quat::Euler(x, y, z) is Ry * Rx * Rz: the first two never change.
  restTilt_ = Quat::AngleAxis(restEuler_.y, {0, 1, 0}) * Quat::AngleAxis(restEuler_.x, {1, 0, 0});
}

void HatMesh::SetBlendShapeWeight(int index, float weight) {
  if (index != 0) return;
  weight_ = weight;
  ApplyShape();
}

void HatMesh::ApplyShape() {
  // Past full weight the picture would turn inside out; keep it believable.
  float k = std::clamp(weight_ / 100.0f, -0.5f, 1.25f);
  Transform& t = target();
  t.setLocalScale({restScale_.x * (1 - 0.25f * k), restScale_.y * (1 + stretch * k), restScale_.z});
  // As setLocalEulerAngles({rest x, rest y, rest z + lean * k}), to the bit.
  t.setLocalRotation(restTilt_ * Quat::AngleAxis(restEuler_.z + lean * k, {0, 0, 1}));
}

ENGINE_REGISTER_COMPONENT(HatMesh)

}  // namespace cragway
