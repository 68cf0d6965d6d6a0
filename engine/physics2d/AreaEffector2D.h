// AreaEffector2D: pushes bodies overlapping its trigger colliders with a
// force of forceMagnitude (plus a random amount up to forceVariation either
// way) at forceAngle degrees (relative to the effector's rotation unless
// useGlobalAngle), and damps them with drag and angularDrag.
#pragma once

#include "engine/physics2d/Effector2D.h"

namespace engine {

enum class EffectorForceTarget2D { Collider = 0, Rigidbody = 1 };

class AreaEffector2D final : public Effector2D {
  ENGINE_COMPONENT(AreaEffector2D)

  float forceAngle = 0;
  bool useGlobalAngle = false;
  float forceMagnitude = 0;
  float forceVariation = 0;
  float drag = 0;
  float angularDrag = 0;
  // Collider: the force acts at each overlapping collider's centre (it may
  // turn the body); Rigidbody: at the body's centre of mass.
  EffectorForceTarget2D forceTarget = EffectorForceTarget2D::Rigidbody;

  void Reflect(Fields& f) override;
  Kind kind() const override { return Kind::Area; }
};

}  // namespace engine
