/*
 * Runs a wheeled vehicle through hinge motors on its two axles. Awake finds the particles and axle
 * objects, and Start applies the upgrades, which leads to Setup. Setup collects joints, colliders
 * and the chassis body, then derives grip, motors, springs and damping from the upgrade values.
 * Each FixedUpdate presses the wheels down, updates the spray and the ground contact, and then
 * lets the pedals choose between drive, brake, reverse and free rolling; in the air the pedals
 * also turn the chassis.
 */
#include "vehicles/RustyScript.h"

#include <cmath>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsMaterial2D.h"

namespace cragway {

using namespace engine;

void RustyScript::Reflect(Fields& f) {
  CarScript::Reflect(f);
  f.field("minMotorSpeed", minMotorSpeed)
      .field("deltaMotorSpeed", deltaMotorSpeed)
      .field("minMotorTorque", minMotorTorque)
      .field("deltaMotorTorque", deltaMotorTorque)
      .field("minRearSuspFreq", minRearSuspFreq)
      .field("deltaRearSuspFreq", deltaRearSuspFreq)
      .field("minRearSuspLength", minRearSuspLength)
      .field("deltaRearSuspLength", deltaRearSuspLength)
      .field("minFrontSuspFreq", minFrontSuspFreq)
      .field("deltaFrontSuspFreq", deltaFrontSuspFreq)
      .field("minFrontSuspLength", minFrontSuspLength)
      .field("deltaFrontSuspLength", deltaFrontSuspLength)
      .field("minSuspensionDamping", minSuspensionDamping)
      .field("deltaSuspensionDamping", deltaSuspensionDamping)
      .field("minVehicleAngularDamping", minVehicleAngularDamping)
      .field("deltaVehicleAngluarDamping", deltaVehicleAngluarDamping)
      .field("minAngularForceInAir", minAngularForceInAir)
      .field("deltaAngularForceInAir", deltaAngularForceInAir)
      .field("centerOfMassDelta", centerOfMassDelta)
      .field("minWheelFriction", minWheelFriction)
      .field("maxWheelFriction", maxWheelFriction)
      .field("downForceCoeficient", downForceCoeficient);
}

void RustyScript::Awake() {
  CarScript::Awake();

  // Brakes: the front one from the engine value as it is now (before any
  // upgrade is applied), the rear one holds hard.
  stopEngine = {0, minMotorTorque + deltaMotorTorque * engineUpdate};
  // The pair is motor speed and largest torque: a motor aiming at speed 0 acts as a brake, as
  // strong as its torque.
  stopEngineMax = {0, 10000};

  // The first particle system of the tree (root first, depth first) is the
  // rear-wheel spray, a second one the exhaust smoke. Inactive ones count:
  // while a new vehicle wakes up, its children are not yet active.
  std::vector<ParticleSystem*> systems = gameObject().GetComponentsInChildren<ParticleSystem>(true);
  sprayParticles = systems.empty() ? nullptr : systems[0];
  if (systems.size() > 1) {
    smokeParticles = systems[1];
    smokeParticlesEnabled = true;
  }

  // Axles are found by child name. If one is missing, its reference stays null and the steps for
  // that axle are skipped.
  Transform* front = transform().Find("axel_front");
  Transform* rear = transform().Find("axel_rear");
  axelFront_ = front ? &front->gameObject() : nullptr;
  axelRear_ = rear ? &rear->gameObject() : nullptr;
}

void RustyScript::Start() { ApplyUpgrades(); }

void RustyScript::ApplyUpgrades() {
  CarScript::ApplyUpgrades();
  Setup();
}

// May run again after each upgrade: the parts are looked up afresh and every value starts from its
// authored base, so nothing accumulates.
void RustyScript::Setup() {
  const float e = engineUpdate, s = suspensionUpdate, t = tiresUpdate, f = fwdUpdate;

  // 1. The parts.
  suspension.clear();
  if (chassis)
    for (SpringJoint2D* spring : chassis->GetComponents<SpringJoint2D>()) suspension.emplace_back(spring);
  rearAxel = axelRear_ ? axelRear_->GetComponent<HingeJoint2D>() : nullptr;
  frontAxel = axelFront_ ? axelFront_->GetComponent<HingeJoint2D>() : nullptr;
  frontWheelCollider = frontWheel ? frontWheel->GetComponent<CircleCollider2D>() : nullptr;
  rearWheelCollider = rearWheel ? rearWheel->GetComponent<CircleCollider2D>() : nullptr;
  vehicleRigidBody = chassis ? chassis->GetComponent<Rigidbody2D>() : nullptr;

  // 2. Rear wheel circumference.
  float rearRadius = rearWheelCollider ? rearWheelCollider->radius() : 0;
  float frontRadius = frontWheelCollider ? frontWheelCollider->radius() : 0;
  // Distance rolled in one turn, used by UpdateSpray: radius 0.5 at scale 1 gives about 3.14.
  rearWheelCircumference = rearWheel ? rearWheel->transform().localScale().x * rearRadius * 2 * kPi : 0;

  // 3. Tyre grip: one new material for both wheels, colliders cycled so the
  // friction takes effect. It copies the front wheel's material, or the
  // rear wheel's when there is no front collider (the rear still grips).
  if (CircleCollider2D* model = frontWheelCollider ? frontWheelCollider.get() : rearWheelCollider.get()) {
    const PhysicsMaterial2DRef& source = model->sharedMaterial();
    // The material is copied because a shared one may also serve other colliders, whose friction
    // must not change.
    auto grip = source ? std::make_shared<PhysicsMaterial2D>(*source) : std::make_shared<PhysicsMaterial2D>();
    grip->friction = minWheelFriction + (maxWheelFriction - minWheelFriction) * t;
    for (CircleCollider2D* wheel : {frontWheelCollider.get(), rearWheelCollider.get()}) {
      if (!wheel) continue;
      wheel->setEnabled(false);
      wheel->setSharedMaterial(grip);
      wheel->setEnabled(true);
    }
  }

  // 4. Motors.
  rearEngineForward = {minMotorSpeed + deltaMotorSpeed * e, minMotorTorque + deltaMotorTorque * e};
  rearEngineReverse = {-rearEngineForward.motorSpeed, rearEngineForward.maxMotorTorque};
  // The smaller wheel must turn faster for both rims to move alike: radii of 0.5 rear and 0.4
  // front give 1.25 times the rear speed. A radius of 0 gives speed 0 instead of a division by
  // zero. The torque is scaled by `f`, so at 0 the front motor has none.
  frontEngineForward = {frontRadius > 0 ? rearEngineForward.motorSpeed * (rearRadius / frontRadius) : 0,
                        rearEngineForward.maxMotorTorque * f};
  frontEngineReverse = {-frontEngineForward.motorSpeed, frontEngineForward.maxMotorTorque};
  // Both motors rest until the next FixedUpdate sets them from the pedals.
  if (rearAxel) rearAxel->setUseMotor(false);
  if (frontAxel) frontAxel->setUseMotor(false);

  // 5, 6. Springs: rear first, front second; the front takes the damping
  // ratio the rear reports (with the physics layer's limit applied).
  if (!suspension.empty() && suspension[0]) {
    SpringJoint2D& rearSpring = *suspension[0];
    rearSpring.setFrequency(minRearSuspFreq + deltaRearSuspFreq * s);
    rearSpring.setDistance(minRearSuspLength + deltaRearSuspLength * s);
    rearSpring.setDampingRatio(minSuspensionDamping + deltaSuspensionDamping * s);
    if (suspension.size() > 1 && suspension[1]) {
      SpringJoint2D& frontSpring = *suspension[1];
      frontSpring.setFrequency(minFrontSuspFreq + deltaFrontSuspFreq * s);
      frontSpring.setDistance(minFrontSuspLength + deltaFrontSuspLength * s);
      frontSpring.setDampingRatio(rearSpring.dampingRatio());
    }
  }

  // 7-9. Chassis damping, airborne torque, centre of mass.
  if (vehicleRigidBody) vehicleRigidBody->setAngularDrag(minVehicleAngularDamping + deltaVehicleAngluarDamping * s);
  angularForceInAir = minAngularForceInAir + deltaAngularForceInAir * s;
  // The value was just recomputed, so the sign flips once per Setup and does not alternate between
  // upgrades.
  if (invertedTilt) angularForceInAir = -angularForceInAir;
  // With no suspension upgrade this places the centre of mass at the body's local origin.
  if (vehicleRigidBody) vehicleRigidBody->setCenterOfMass(centerOfMassDelta * s);
}

// Nothing in this class calls setUseMotor(true), so driving relies on setMotor to switch the motor
// on.
void RustyScript::Drive(HingeJoint2D* axle, const JointMotor2D& motor) {
  if (axle) axle->setMotor(motor);
}

void RustyScript::AddChassisTorque(float torque) {
  if (vehicleRigidBody) vehicleRigidBody->AddTorque(torque);
}

void RustyScript::UpdateSpray() {
  ParticleSystem* spray = sprayParticles.get();
  if (!spray) return;
  Rigidbody2D* rearBody = rearWheelBody.get();
  if (rearWheelCollider && rearBody && rearWheelCollider->IsTouchingLayers(kTerrainMask)) {
    float speed = rearBody->velocity().magnitude();
    // Rim speed minus travel speed, that is, how much the wheel slips. With circumference 3, 720
    // degrees per second and a travel speed of 2, it is 3 * 1.1 * 2 - 2 = 4.6, which gives 36.8
    // particles per second at speed 4.6.
    float spin = std::fabs(rearWheelCircumference * 1.1f * rearBody->angularVelocity() / 360.0f) - speed;
    if (spin > 0) {
      spray->rateOverTime = MinMaxCurve(spin * 8);
      spray->emissionEnabled = true;
      spray->startSpeed = MinMaxCurve(spin);
      return;
    }
  }
  // Reached when the wheel is off the terrain or does not slip; the spraying case has returned
  // above.
  spray->emissionEnabled = false;
}

void RustyScript::FixedUpdate() {
  // 1. Fuel.
  CarScript::FixedUpdate();

  // 2. Down force, growing with horizontal speed.
  Vec2 v = vehicleRigidBody ? vehicleRigidBody->velocity() : Vec2{};
  // The absolute value presses the wheels down in both directions of travel. Each wheel gets the
  // whole force: at speed 10 and coefficient 2 that is 20 per wheel.
  downForceVector = {0, -std::fabs(v.x) * downForceCoeficient};
  if (Rigidbody2D* rearBody = rearWheelBody.get()) rearBody->AddForce(downForceVector);
  if (Rigidbody2D* frontBody = frontWheelBody_.Get(frontWheel)) frontBody->AddForce(downForceVector);

  // 3. Spray while the rear wheel spins on the ground.
  UpdateSpray();

  // 4. Ground contact of either wheel, with anything.
  vehicleOnGround = (frontWheelCollider && frontWheelCollider->IsTouchingLayers()) ||
                    (rearWheelCollider && rearWheelCollider->IsTouchingLayers());

  // 5. Pedals.
  bool working = false;
  bool stopBranch = false;
  if (go) {
    park = false;
    Drive(frontAxel, frontEngineForward);
    Drive(rearAxel, rearEngineForward);
    if (!vehicleOnGround) AddChassisTorque(angularForceInAir);
    working = true;
    // With both pedals down the stop branch runs afterwards and overwrites the motors just set; in
    // the air its torque cancels the one above.
    stopBranch = stop;
  } else if (!stop) {
    // While parked, zero-speed motors hold the wheels. The first pedal clears `park`, and from
    // then on releasing both pedals lets the wheels roll freely.
    if (park) {
      Drive(frontAxel, stopEngine);
      Drive(rearAxel, stopEngineMax);
    } else {
      if (frontAxel) frontAxel->setUseMotor(false);
      if (rearAxel) rearAxel->setUseMotor(false);
    }
  } else {
    park = false;
    stopBranch = true;
  }

  if (stopBranch) {
    Drive(frontAxel, frontEngineReverse);
    Drive(rearAxel, rearEngineReverse);
    float a = vehicleRigidBody ? mathf::DeltaAngle(0, vehicleRigidBody->rotation()) : 0;
    // Tells braking from reversing. DeltaAngle wraps the rotation to half a turn either way, so
    // 350 degrees reads as -10. At v.x = 5 on the ground the wheels brake; once v.x is down to 1
    // the reverse motors take over.
    bool brakingCase = a > -90 && v.x > 1;
    if (brakingCase && vehicleOnGround) {
      Drive(frontAxel, stopEngine);
      Drive(rearAxel, stopEngineMax);
      // working keeps the throttle's value
    } else {
      // In the air the stop pedal turns the chassis the opposite way to the throttle.
      if (!vehicleOnGround) AddChassisTorque(-angularForceInAir);
      working = true;
    }
  }

  // 6. Exhaust smoke follows the engine load.
  if (smokeParticlesEnabled)
    if (ParticleSystem* smoke = smokeParticles.get()) {
      // Under load the smoke is quick and dense, otherwise slow and thin: 20 per second living 0.3
      // s keeps about 6 puffs alive, 10 living 0.7 s about 7.
      smoke->startLifetime = MinMaxCurve(working ? 0.3f : 0.7f);
      smoke->rateOverTime = MinMaxCurve(working ? 20.0f : 10.0f);
    }
}

void RustyScript::SetParticleColor(Color color) {
  // Tints the spray alone; the exhaust smoke keeps its colour.
  if (ParticleSystem* spray = sprayParticles.get()) spray->startColor = MinMaxGradient(color);
}

void RustyScript::EnableHeadlights(bool turnOn) {
  for (auto& light : vehicleLights)
    if (light) light->SetActive(turnOn);
}

ENGINE_REGISTER_COMPONENT(RustyScript)

}  // namespace cragway
