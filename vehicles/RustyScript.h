#pragma once

// The wheeled vehicle: a chassis on two wheels, each wheel turned by the
// motor of a hinge joint on its axle object ("axel_rear", "axel_front") and
// sprung by one of the chassis' two spring joints (rear first). Every fixed
// step the pedals become motor, brake and airborne-torque settings.

#include <vector>

#include "core/ComponentCache.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/SpringJoint2D.h"
#include "engine/render/ParticleSystem.h"
#include "vehicles/CarScript.h"

namespace cragway {

class RustyScript final : public CarScript {
  ENGINE_COMPONENT(RustyScript)

  static constexpr uint32_t kTerrainMask = 1u << 10;
  static constexpr float kPi = 3.1415927f;

  // ---- tuning (templates override these) ----
  float minMotorSpeed = -1500, deltaMotorSpeed = -1000;  // rear motor, degrees per second (negative drives +x)
  float minMotorTorque = 50, deltaMotorTorque = 100;
  float minRearSuspFreq = 8, deltaRearSuspFreq = 4;  // Hz
  float minRearSuspLength = 0.3f, deltaRearSuspLength = -0.05f;
  float minFrontSuspFreq = 8, deltaFrontSuspFreq = 4;
  float minFrontSuspLength = 0.3f, deltaFrontSuspLength = -0.05f;
  float minSuspensionDamping = 1, deltaSuspensionDamping = 2;
  float minVehicleAngularDamping = 0.2f, deltaVehicleAngluarDamping = 1;
  float minAngularForceInAir = 0.25f, deltaAngularForceInAir = 1;
  engine::Vec2 centerOfMassDelta;  // chassis centre of mass at full suspension upgrade
  float minWheelFriction = 0.3f, maxWheelFriction = 0.9f;
  float downForceCoeficient = 0;  // per unit of horizontal speed

  // ---- worked out by set-up ----
  engine::Ref<engine::HingeJoint2D> rearAxel, frontAxel;
  std::vector<engine::Ref<engine::SpringJoint2D>> suspension;  // rear, front
  engine::Ref<engine::Rigidbody2D> vehicleRigidBody;
  engine::Ref<engine::CircleCollider2D> frontWheelCollider, rearWheelCollider;
  float angularForceInAir = 0;
  float rearWheelCircumference = 0;
  engine::Vec2 downForceVector;
  bool vehicleOnGround = false;
  bool smokeParticlesEnabled = false;
  engine::Ref<engine::ParticleSystem> sprayParticles, smokeParticles;
  engine::JointMotor2D rearEngineForward, rearEngineReverse, frontEngineForward, frontEngineReverse;
  engine::JointMotor2D stopEngine, stopEngineMax;  // front and rear brakes

  engine::GameObject* player() const override { return chassis.get(); }
  void ApplyUpgrades() override;
  void SetParticleColor(engine::Color color) override;
  // Switches every non-empty entry of vehicleLights on or off.
  void EnableHeadlights(bool turnOn);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;

 private:
  void Setup();
  void UpdateSpray();
  void Drive(engine::HingeJoint2D* axle, const engine::JointMotor2D& motor);
  void AddChassisTorque(float torque);

  engine::Ref<engine::GameObject> axelFront_, axelRear_;
  ComponentCache<engine::Rigidbody2D> frontWheelBody_;
};

}  // namespace cragway
