// SpringJoint2D: a spring between the two anchors with a rest distance,
// frequency (Hz; 0 makes it a rigid rod) and damping ratio (kept in 0..1).
#pragma once

#include "engine/physics2d/Joint2D.h"

namespace engine {

class SpringJoint2D final : public AnchoredJoint2D {
  ENGINE_COMPONENT(SpringJoint2D)

  float distance() const { return distance_; }
  // Setting the distance switches its automatic measuring off.
  void setDistance(float d);
  // When on, the distance is measured between the anchors when the joint is made.
  bool autoConfigureDistance() const { return autoConfigureDistance_; }
  void setAutoConfigureDistance(bool v);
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
  float distance_ = 1;
  bool autoConfigureDistance_ = true;
  float frequency_ = 1;
  float dampingRatio_ = 0;
};

}  // namespace engine
