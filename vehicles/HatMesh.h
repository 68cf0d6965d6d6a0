#pragma once

// The drawn hat of a driver with one blend shape, driven by the head's
// vertical speed: weight 0 is the hat at rest; 100 is the hat pushed up and
// back by the wind of a fall (taller, narrower, leaning back); negative
// weights flatten it a little. The deformation is applied to `shape`, the
// hat's picture, by scale and lean, so any sprite or mesh can serve.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace cragway {

class HatMesh final : public engine::Component {
  ENGINE_COMPONENT(HatMesh)

  engine::Ref<engine::Transform> shape;  // the drawn part (this object when empty)
  float stretch = 0.35f;                 // extra height at weight 100
  float lean = 14;                       // degrees of lean back at weight 100

  int blendShapeCount() const { return 1; }
  // Weight of blend shape `index` (only 0 exists); kept as given.
  void SetBlendShapeWeight(int index, float weight);
  float GetBlendShapeWeight(int index) const { return index == 0 ? weight_ : 0; }

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  engine::Transform& target() const { return shape ? *shape : transform(); }
  void ApplyShape();
  float weight_ = 0;
  engine::Vec3 restScale_{1, 1, 1};
  engine::Vec3 restEuler_;
  engine::Quat restTilt_;  // the rest x and y turns (Ry * Rx)
};

}  // namespace cragway
