#pragma once

// The hovercraft: one chassis pushed along its own axis by the propeller
// force and held above the ground (and over liquids) by its cushions. It
// shares identity, upgrades, fuel, pedals and driver with the wheeled
// vehicle; the level treats both alike.

#include <vector>

#include "vehicles/CarScript.h"
#include "vehicles/HovercraftCushion.h"

namespace cragway {

class HovercraftScript final : public CarScript {
  ENGINE_COMPONENT(HovercraftScript)

  // The cushions' layer when the template has no cushion to take it from.
  static constexpr int kCushionLayer = 14;
  static constexpr const char* kCushionLayerName = "HovercraftCushion";
  static constexpr float kGroundRay = 5;  // how far below the chassis the ground is looked for
  static constexpr float kPropellerIdle = 600, kPropellerDrive = 2000;  // degrees per second

  // ---- authored ----
  engine::Ref<engine::GameObject> propeller;
  std::vector<engine::Ref<HovercraftCushion>> cushions;
  float minSpeed = -1500, maxSpeed = -1000;
  float minAcceleration = 50, maxAcceleration = 100;
  float minDownForce = 0, maxDownForce = 0;
  float minAngularDamping = 0.2f, maxAngluarDamping = 1;
  float minTiltForce = 0.25f, maxTiltForce = 1;
  float autoTilt = 1;
  float minGroundDistance = 2, maxGroundDistance = 5;
  engine::Vec2 centerOfMassDelta;

  // ---- worked out ----
  engine::Ref<engine::Rigidbody2D> vehicleRigidBody;
  float propellerSpeed = kPropellerIdle;
  float speedLimit = 0, acceleration = 0, downForce = 0, angularDampimg = 0, tiltForce = 0, groundDistance = 0;
  uint32_t layerToIgnore = 0;  // the layers that meet the cushions' layer: the mask of every ray

  // k = clamp((d / groundDistance)^3, 0, 1) for the chassis `d` above ground.
  static float GroundFactor(float d, float groundDistance);

  engine::GameObject* player() const override { return chassis.get(); }
  void ApplyUpgrades() override;
  void SetParticleColor(engine::Color color) override;
  void EnableHeadlights(bool turnOn);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  void Setup();
};

}  // namespace cragway
