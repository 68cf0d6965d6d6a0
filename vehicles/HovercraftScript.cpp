/*
 * Drives a vehicle of one body by forces instead of wheel motors. Awake sets up the layer matrix
 * that yields the ray mask, and Start applies the upgrades. Setup turns the upgrade values into
 * thrust, tilt, damping and the cushions' self-levelling. FixedUpdate reads the pedals and blends
 * thrust against tilt by the height above ground, while Update spins the propeller.
 */
#include "vehicles/HovercraftScript.h"

#include <algorithm>

#include "engine/core/Layers.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Physics2D.h"

namespace cragway {

using namespace engine;

namespace {
// The layers a hovercraft's rays meet: the liquids, the terrain and the
// interactive obstacles. Never the vehicles, drivers or ghosts (a ray from
// inside the own chassis would find it at distance 0), nor the default
// layer, where the coins, fuel cans and checkpoints are triggers that would
// otherwise count as a liquid to ride on.
constexpr int kLiquidLayer = 4, kTerrainLayer = 10, kObstacleLayer = 11;
}  // namespace

void HovercraftScript::Reflect(Fields& f) {
  CarScript::Reflect(f);
  f.field("propeller", propeller)
      .field("cushions", cushions)
      .field("minSpeed", minSpeed)
      .field("maxSpeed", maxSpeed)
      .field("minAcceleration", minAcceleration)
      .field("maxAcceleration", maxAcceleration)
      .field("minDownForce", minDownForce)
      .field("maxDownForce", maxDownForce)
      .field("minAngularDamping", minAngularDamping)
      .field("maxAngluarDamping", maxAngluarDamping)
      .field("minTiltForce", minTiltForce)
      .field("maxTiltForce", maxTiltForce)
      .field("autoTilt", autoTilt)
      .field("minGroundDistance", minGroundDistance)
      .field("maxGroundDistance", maxGroundDistance)
      .field("centerOfMassDelta", centerOfMassDelta);
}

// With reference 2, a height of 1 gives 0.125 and a height of 2 or more gives 1. A reference of
// zero or less also gives 1, which avoids the division.
float HovercraftScript::GroundFactor(float d, float reference) {
  if (reference <= 0) return 1;
  const float r = d / reference;
  return std::clamp(r * r * r, 0.0f, 1.0f);
}

void HovercraftScript::Awake() {
  CarScript::Awake();
  park = true;
  int layer = -1;
  // The layer comes from the first cushion, else from the layer's name, else from the fixed
  // number.
  if (!cushions.empty() && cushions.front()) layer = cushions.front()->gameObject().layer();
  if (layer < 0) layer = LayerMask::NameToLayer(kCushionLayerName);
  if (layer < 0) layer = kCushionLayer;
  // The cushions carry no colliders; their layer only decides what their rays meet.
  for (int other = 0; other < 32; ++other) {
    const bool meets = other == kLiquidLayer || other == kTerrainLayer || other == kObstacleLayer;
    // All 32 pairs are written, so earlier collision settings of this layer are replaced. The
    // matrix belongs to the physics as a whole, not to this vehicle.
    Physics2D::IgnoreLayerCollision(layer, other, !meets);
  }
  layerToIgnore = Physics2D::GetLayerCollisionMask(layer);
  vehicleRigidBody = chassis ? chassis->GetComponent<Rigidbody2D>() : nullptr;
}

void HovercraftScript::Start() {
  ApplyUpgrades();
  if (Rigidbody2D* rb = vehicleRigidBody.get()) {
    rb->setVelocity({0, 0});
    rb->setAngularVelocity(0);
  }
}

void HovercraftScript::ApplyUpgrades() {
  CarScript::ApplyUpgrades();
  Setup();
}

// Every value is worked out from the authored bounds and not from its previous result, so repeated
// upgrades do not pile up and the inverted tilt does not flip back.
void HovercraftScript::Setup() {
  const float e = engineUpdate, s = suspensionUpdate, f = fwdUpdate;
  speedLimit = minSpeed + (maxSpeed - minSpeed) * e;
  acceleration = minAcceleration + (maxAcceleration - minAcceleration) * f;
  // Looked up again here in case the upgrades are applied before the body is known.
  if (!vehicleRigidBody && chassis) vehicleRigidBody = chassis->GetComponent<Rigidbody2D>();
  Rigidbody2D* rb = vehicleRigidBody.get();
  if (rb) rb->setCenterOfMass(centerOfMassDelta * s);
  tiltForce = minTiltForce + (maxTiltForce - minTiltForce) * s;
  downForce = minDownForce + (maxDownForce - minDownForce) * s;
  groundDistance = minGroundDistance + (maxGroundDistance - minGroundDistance) * s;
  for (auto& c : cushions)
    if (c) c->autoAdjustInAir = s * autoTilt * 0.002f;
  if (invertedTilt) tiltForce = -tiltForce;
  angularDampimg = minAngularDamping + (maxAngluarDamping - minAngularDamping) * s;
  if (rb) rb->setAngularDrag(angularDampimg);
}

void HovercraftScript::FixedUpdate() {
  CarScript::FixedUpdate();
  Rigidbody2D* rb = vehicleRigidBody.get();
  if (!rb) return;
  // Nothing cuts the speed directly: above the limit the higher drag slows the body down.
  rb->setDrag(rb->velocity().magnitude() > speedLimit ? 1.0f : 0.3f);

  const Vec2 at = rb->position();
  RaycastHit2D hit = Physics2D::Raycast(at, {0, -1}, kGroundRay, layerToIgnore);
  // No hit, or one at distance 0, counts as the full reference height, so k becomes 1 as in the
  // air.
  const float d = hit.collider && hit.distance > 0 ? hit.distance : groundDistance;
  const float k = GroundFactor(d, groundDistance);

  rb->AddForce({0, -downForce});
  if (go || stop) {
    // Clears the x freeze alone; other constraints on the body stay.
    if (park) rb->setConstraints(rb->constraints() & ~FreezePositionX);
    park = false;
    // Near the ground thrust is full and tilt almost nil; at k = 1 the tilt is full and an
    // acceleration of 100 drops to 30. With both pedals down, the two pushes and torques below
    // cancel.
    const float a = acceleration * (1 - 0.7f * k);
    const float t = k * tiltForce;
    if (go) {
      rb->AddRelativeForce({a, 0});
      rb->AddTorque(t);
    }
    if (stop) {
      rb->AddRelativeForce({-a, 0});
      rb->AddTorque(-t);
    }
  } else if (park) {
    // Held in place until the first pedal; it may still settle and turn.
    rb->setConstraints(rb->constraints() | FreezePositionX);
  }
}

void HovercraftScript::Update() {
  // The stop pedal wins when both are down.
  propellerSpeed = stop ? -kPropellerDrive : go ? kPropellerDrive : kPropellerIdle;
  if (GameObject* p = propeller.get()) {
    Transform& t = p->transform();
    // Multiplying on the right turns the propeller about its own x axis; at 2000 degrees per
    // second a frame of 0.02 s adds 40 degrees.
    t.setLocalRotation(t.localRotation() * Quat::Euler(propellerSpeed * Time::deltaTime(), 0, 0));
  }
}

void HovercraftScript::SetParticleColor(Color color) {
  for (auto& c : cushions)
    if (c) c->SetParticleSystemColor(color);
}

void HovercraftScript::EnableHeadlights(bool turnOn) {
  for (auto& light : vehicleLights)
    if (light) light->SetActive(turnOn);
}

ENGINE_REGISTER_COMPONENT(HovercraftScript)

}  // namespace cragway
