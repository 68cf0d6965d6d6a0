// PlatformEffector2D: a one-way surface. Contacts whose normal lies outside
// surfaceArc (degrees, centred on the effector's up turned by
// rotationalOffset) are switched off for the rest of that contact, so bodies
// pass from the other side and land on the solid side.
#pragma once

#include "engine/physics2d/Effector2D.h"
#include "engine/core/Math.h"

namespace engine {

class PlatformEffector2D final : public Effector2D {
  ENGINE_COMPONENT(PlatformEffector2D)

  bool useOneWay() const { return useOneWay_; }
  void setUseOneWay(bool v);
  float surfaceArc() const { return surfaceArc_; }
  void setSurfaceArc(float degrees);
  float rotationalOffset() const { return rotationalOffset_; }
  void setRotationalOffset(float degrees);

  // The solid side's direction in world space.
  Vec2 worldUp() const;

  void Reflect(Fields& f) override;
  Kind kind() const override { return Kind::Platform; }

  // Refreshed before each step for the contact filter.
  Vec2 stepUp;
  float stepCosHalfArc = 0;
  void refreshStepValues();

 private:
  bool useOneWay_ = true;
  float surfaceArc_ = 180;
  float rotationalOffset_ = 0;
};

}  // namespace engine
