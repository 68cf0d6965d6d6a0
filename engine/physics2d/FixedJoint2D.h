// FixedJoint2D: holds the two bodies in their relative pose from when the
// joint was made; frequency 0 (default) is rigid, above 0 a soft weld.
#pragma once

#include "engine/physics2d/Joint2D.h"

namespace engine {

class FixedJoint2D final : public AnchoredJoint2D {
  ENGINE_COMPONENT(FixedJoint2D)

  float frequency() const { return frequency_; }
  void setFrequency(float hz);
  float dampingRatio() const { return dampingRatio_; }
  void setDampingRatio(float r);

  void Reflect(Fields& f) override;

 protected:
  b2Joint* createJoint(b2Body* a, b2Body* b) override;
  void massChanged() override { apply(); }

 private:
  void apply();
  float frequency_ = 0;
  float dampingRatio_ = 0;
};

}  // namespace engine
