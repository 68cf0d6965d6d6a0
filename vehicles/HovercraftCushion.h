#pragma once

// One air cushion of the hovercraft. Every fixed step it casts a ray along
// the chassis' down direction and lifts its corner of the chassis with a
// force that grows with the cube of how far the cushion is pressed in;
// over a liquid (a trigger) only the vertical part of the lift acts. A
// small torque turns the chassis back towards upright. Every frame it
// squashes near the ground and stretches when high, leans towards the
// ground and blows dust off solid ground.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/ParticleSystem.h"

namespace cragway {

class HovercraftCushion final : public engine::Component {
  ENGINE_COMPONENT(HovercraftCushion)

  static constexpr float kProbeLength = 1;      // the probe hangs one unit below the cushion
  static constexpr float kDustHeight = 0.7f;    // dust blows below this hit distance
  static constexpr float kDustAlpha = 0.7f;
  static constexpr float kScaleFollow = 0.2f;   // share of the way to the wanted scale per frame
  static constexpr float kMaxLean = 10;         // degrees from the parent's angle

  // ---- authored ----
  engine::Ref<engine::GameObject> symetryPillow;  // a second drawn cushion copying this one's scale
  float liftForce = 10;                   // lift per cubed unit of compression
  float coushinHeightCoeficient = 0.8f;   // cushion height as a share of the probe length
  float forceMagnitudeLimit = 2.5f;       // largest lift
  float autoAdjustInAir = 0;              // self-levelling strength, set by the hovercraft

  // ---- found or made ----
  engine::Ref<engine::Rigidbody2D> rb2D;
  engine::Ref<engine::ParticleSystem> psDustParticles;
  engine::Ref<engine::GameObject> downVector;  // the probe
  float coushionHeight = 0;
  uint32_t mask = 0;  // layers that meet the cushion's layer

  // ---- last step ----
  engine::Vec2 down{0, -1};
  engine::Vec2 forceVector;
  float hitDistance = 0;
  engine::Vec2 hitPoint, hitNormal;
  bool hitWater = false;
  engine::Color cTerrain{1, 1, 1, kDustAlpha};

  // The lift for a hit at `distance` (compression coushionHeight − distance),
  // along −down, capped at forceMagnitudeLimit.
  static engine::Vec2 Lift(float liftForce, float distance, float height, engine::Vec2 down, float limit);

  void SetParticleSystemColor(engine::Color color);

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
};

}  // namespace cragway
