// HingeJoint2D: the two bodies turn about a shared point. The joint angle is
// the connected body's rotation relative to this body's, from when the joint
// was made; a motor with positive speed turns the connected body
// counterclockwise relative to this one.
#pragma once

#include "engine/core/Reflection.h"
#include "engine/physics2d/Joint2D.h"

namespace engine {

struct JointMotor2D {
  float motorSpeed = 0;        // degrees per second
  float maxMotorTorque = 10000;
};

struct JointAngleLimits2D {
  float min = 0;  // degrees
  float max = 359;
};

template <>
struct FieldTraits<JointMotor2D> : PlainCopy<JointMotor2D> {
  static void read(JointMotor2D& v, const Json& j, ReadContext& c);
  static Json write(const JointMotor2D& v, WriteContext&);
};
template <>
struct FieldTraits<JointAngleLimits2D> : PlainCopy<JointAngleLimits2D> {
  static void read(JointAngleLimits2D& v, const Json& j, ReadContext& c);
  static Json write(const JointAngleLimits2D& v, WriteContext&);
};

class HingeJoint2D final : public AnchoredJoint2D {
  ENGINE_COMPONENT(HingeJoint2D)

  bool useMotor() const { return useMotor_; }
  void setUseMotor(bool v);
  JointMotor2D motor() const { return motor_; }
  // Setting the motor engages it.
  void setMotor(JointMotor2D m);
  bool useLimits() const { return useLimits_; }
  void setUseLimits(bool v);
  JointAngleLimits2D limits() const { return limits_; }
  void setLimits(JointAngleLimits2D l);

  float jointAngle() const;  // degrees
  float jointSpeed() const;  // degrees per second
  float GetMotorTorque(float timeStep) const;

  void Reflect(Fields& f) override;

 protected:
  b2Joint* createJoint(b2Body* a, b2Body* b) override;

 private:
  void apply();
  bool useMotor_ = false;
  JointMotor2D motor_;
  bool useLimits_ = false;
  JointAngleLimits2D limits_;
};

}  // namespace engine
