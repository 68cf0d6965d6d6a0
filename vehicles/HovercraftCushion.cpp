/*
 * Holds up part of the chassis with a ray-cast spring and animates the drawn cushion. Awake finds
 * the chassis body, and Start makes the probe and derives the cushion height and ray mask.
 * FixedUpdate measures the ground, then applies lift and torque. Update shapes the picture and the
 * dust from the hit stored by the last physics step.
 */
#include "vehicles/HovercraftCushion.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"

namespace cragway {

using namespace engine;

namespace {
constexpr float kRad2Deg = 57.29578f;
Vec2 Flat(Vec3 v) { return {v.x, v.y}; }
}  // namespace

void HovercraftCushion::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("symetryPillow", symetryPillow)
      .field("liftForce", liftForce)
      .field("coushinHeightCoeficient", coushinHeightCoeficient)
      .field("forceMagnitudeLimit", forceMagnitudeLimit);
}

// With lift 10 and height 0.8, a hit at 0.3 is pressed in by 0.5 and gives 10 * 0.125 = 1.25; a
// hit at 0 would give 5.12 and is cut to a limit of 2.5.
Vec2 HovercraftCushion::Lift(float lift, float distance, float height, Vec2 d, float limit) {
  const float c = std::fabs(distance - height);
  Vec2 l = -d * (lift * c * c * c);
  const float m = l.magnitude();
  if (m > limit && m > 0) l = l * (limit / m);
  return l;
}

void HovercraftCushion::Awake() {
  // The chassis: the nearest body among the parents.
  for (Transform* t = transform().parent(); t && !rb2D; t = t->parent())
    rb2D = t->gameObject().GetComponent<Rigidbody2D>();
  psDustParticles = gameObject().GetComponentInChildren<ParticleSystem>(true);
}

void HovercraftCushion::Start() {
  // The probe turns with the chassis from now on.
  Transform* parent = transform().parent();
  // The probe hangs from the cushion's parent, not the cushion, because Update scales and leans
  // the cushion and would otherwise swing the ray with it.
  GameObject* probe = parent ? GameObject::CreateChild(parent->gameObject(), gameObject().name() + " probe")
                             : GameObject::Create(gameObject().name() + " probe");
  probe->transform().setPosition(transform().position() + Vec3{0, -kProbeLength, 0});
  downVector = probe;
  coushionHeight = (probe->transform().position() - transform().position()).magnitude() * coushinHeightCoeficient;
  // HovercraftScript::Awake sets the layer matrix read here, so it must have run before.
  mask = Physics2D::GetLayerCollisionMask(gameObject().layer());
}

void HovercraftCushion::FixedUpdate() {
  GameObject* probe = downVector.get();
  Rigidbody2D* body = rb2D.get();
  if (!probe || !body) return;
  const Vec2 at = Flat(transform().position());
  down = Flat(probe->transform().position()) - at;
  const float len = down.magnitude();
  if (len > 0) down = down * (1 / len);

  // Liquids are triggers and must count as ground.
  const bool hitsTriggers = Physics2D::queriesHitTriggers();
  // This setting is shared by all queries, hence the saved value is put back straight after the
  // ray.
  Physics2D::setQueriesHitTriggers(true);
  RaycastHit2D hit = Physics2D::Raycast(at, down, coushionHeight, mask);
  Physics2D::setQueriesHitTriggers(hitsTriggers);
  // 0 stands for a miss as well as a hit at the very start of the ray; Update treats both as
  // distance 1.
  hitDistance = hit.collider ? hit.distance : 0;
  hitPoint = hit.point;
  hitNormal = hit.normal;

  float m = autoAdjustInAir;
  forceVector = {};
  if (hit.collider) {
    hitWater = hit.collider->isTrigger();
    if (hitDistance == 0) m = 0.01f;
    forceVector = Lift(liftForce, hitDistance, coushionHeight, down, forceMagnitudeLimit);
    if (hitWater) forceVector.x = 0;
    body->AddForceAtPosition(forceVector, at);
  }
  // Back towards upright, with or without ground below.
  const float cosA = std::clamp(-down.y, -1.0f, 1.0f);  // angle between world down and down
  const float angle = std::acos(cosA) * kRad2Deg;
  // A chassis turned 30 degrees counter-clockwise has down (0.5, -0.87): the angle is 30 and the
  // sign -1, so the torque turns it back clockwise.
  const float sign = -down.x >= 0 ? 1.0f : -1.0f;
  body->AddTorque(m * angle * sign);
}

void HovercraftCushion::Update() {
  GameObject* probe = downVector.get();
  if (!probe) return;
  float distance = hitDistance == 0 ? 1 : hitDistance;
  if (hitPoint.x == 0 && hitPoint.y == 0) hitPoint = Flat(probe->transform().position());

  // Flat and wide near the ground, tall and narrow when high.
  const float c = std::clamp(distance * 2.5f, 0.7f, 1.2f);
  // Width and height add up to 2.1: distance 0.2 gives height 0.7 and width 1.4, distance 1 gives
  // 1.2 and 0.9.
  const float g = 2.1f - c;
  const Vec3 want{g, c, g};
  const Vec3 now = transform().localScale();
  transform().setLocalScale(now + (want - now) * kScaleFollow);

  // Lean towards the ground's slope, within limits of the chassis' angle.
  if (distance > 0.5f) hitNormal = -down;
  float z = std::atan2(hitNormal.y, hitNormal.x) * kRad2Deg - 90;
  const float parentZ = transform().parent() ? transform().parent()->eulerAngles().z : 0;
  // Wrapped to -180..180 before the clamp, so a difference of 350 degrees counts as -10 and not as
  // +10.
  float rel = std::remainder(z - parentZ, 360.0f);
  rel = std::clamp(rel, -kMaxLean, kMaxLean);
  transform().setEulerAngles({0, 0, parentZ + rel});

  if (ParticleSystem* dust = psDustParticles.get()) {
    // After a miss hitWater keeps its old value, but the distance is then 1 and fails the height
    // test.
    if (distance < kDustHeight && !hitWater) {
      const float v = 1.7f - distance;
      dust->emissionEnabled = true;
      dust->startColor = MinMaxGradient(cTerrain);
      dust->startSpeedMultiplier = v;
      dust->startSizeMultiplier = v * 0.5f;
      dust->startLifetimeMultiplier = v;
    } else {
      dust->emissionEnabled = false;
    }
  }
  if (GameObject* twin = symetryPillow.get()) twin->transform().setLocalScale(want);
}

void HovercraftCushion::SetParticleSystemColor(Color color) { cTerrain = Color{color.r, color.g, color.b, kDustAlpha}; }

ENGINE_REGISTER_COMPONENT(HovercraftCushion)

}  // namespace cragway
