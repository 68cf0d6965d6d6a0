#include "level/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "level/LevelManager.h"
#include "level/UIScript.h"
#include "vehicles/HovercraftScript.h"

using namespace engine;

namespace cragway {
namespace {

constexpr uint32_t kTerrainMask = 1u << 10;
constexpr float kRadToDeg = 57.2957795f;

// Ground heights under `xs` (down from fromY, 60 units at most); the depth
// of the cast where a ray meets nothing.
template <size_t N>
void GroundY(const float (&xs)[N], float fromY, float (&y)[N], bool (&hit)[N]) {
  Vec2 from[N];
  for (size_t i = 0; i < N; ++i) from[i] = {xs[i], fromY};
  RaycastHit2D h[N];
  Physics2D::RaycastVertical(from, N, -1, 60, kTerrainMask, h);
  for (size_t i = 0; i < N; ++i) {
    hit[i] = static_cast<bool>(h[i]);
    y[i] = hit[i] ? h[i].point.y : fromY - 60;
  }
}

// The ground's slope between the wheels (a unit either side of `x`),
// degrees, uphill positive; 0 where a ray finds no ground.
float SlopeUnder(float x, float fromY) {
  const float xs[2] = {x - 1, x + 1};
  float ys[2];
  bool hits[2];
  GroundY(xs, fromY, ys, hits);
  return hits[0] && hits[1] ? std::atan2(ys[1] - ys[0], 2.0f) * kRadToDeg : 0;
}

}  // namespace

void Autopilot::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("lookAhead", lookAhead);
  f.field("stuckSeconds", stuckSeconds);
  f.field("emptyTankSeconds", emptyTankSeconds);
  f.field("throttleOnly", throttleOnly);
}

Autopilot::Pedals Autopilot::Decide(const Sense& s) {
  Pedals p;
  if (!s.grounded) {
    // Level the vehicle with the ground ahead: throttle tilts the nose up,
    // the brake tilts it down. Damp by the turning speed.
    float error = s.angle - s.slopeAhead + s.angularVelocity * 0.25f;
    if (error > 12) p.stop = true;
    else if (error < -12) p.go = true;
    return p;
  }
  return DecideOnGround(s);
}

bool Autopilot::NoseDiving(const Sense& s) {
  return s.angularVelocity < -kDiveRate && s.angle < -5 && s.speed > kDiveSpeed;
}

std::optional<Autopilot::Pedals> Autopilot::DecideAtDip(const Sense& s) {
  // The nose already falling: the throttle's pull lifts it (coasting lets
  // the front wheels drag and pitches it over further).
  if (NoseDiving(s)) return Pedals{true, false};
  // Fast toward a drop or a dip: coast down to the speed a dip is taken at,
  // braking only while the nose is not on its way down.
  if (s.slopeHere > -8 && s.slopeAhead < -10 && s.speed > kDipSpeed)
    return Pedals{false, s.speed > kDipSpeed + 2 && s.angularVelocity > -kDiveRate / 2};
  return std::nullopt;
}

Autopilot::Pedals Autopilot::DecideOnGround(const Sense& s) {
  Pedals p;
  // How far the nose is up against the ground under the wheels: on a steep
  // climb the chassis lies steep too, and only a wheelie beyond that counts.
  const float pitch = s.angle - s.slopeHere;
  // A wheelie far gone: the brake pitches the nose back down.
  if (pitch > 40 || s.angle > 70) {
    p.stop = true;
    return p;
  }
  // The nose lifting: let the wheels go until it settles.
  if (pitch > 20 && s.angularVelocity > 0) return p;
  // Tipping over a crest nose first: the throttle lifts the nose.
  if (pitch < -25 && s.angularVelocity < 0) {
    p.go = true;
    return p;
  }
  if (const std::optional<Pedals> dip = DecideAtDip(s)) return *dip;
  // On a lip before a drop: keep the speed and fly (slowing down here would
  // let the nose tip over the edge).
  if (s.slopeHere > -8 && s.slopeAhead < -20) {
    p.go = true;
    return p;
  }
  // On a steep descent: keep the speed down, braking only with the wheels
  // along the slope (a brake at the edge would pitch the nose over it).
  const float limit = s.slopeHere < -20 ? 7.0f : (s.slopeHere < -10 ? 9.0f : 1e9f);
  if (s.speed > limit) {
    p.stop = s.speed > limit + 2 && pitch > -10 && s.angularVelocity > -kDiveRate / 2;
    return p;
  }
  // Downhill with speed enough: coast and save the fuel (on the throttle the
  // motor would only hold the wheels at its own speed).
  if (s.slopeHere < -6 && s.slopeAhead < -3 && s.speed > 5.5f) return p;
  p.go = true;
  return p;
}

bool Autopilot::Look(const LevelManager& level, float lookAhead, Sense& out,
                     ComponentCache<Rigidbody2D>* chassisBody) {
  const CarScript* car = level.carScript.get();
  GameObject* chassis = car ? car->player() : nullptr;
  if (!chassis) return false;
  Rigidbody2D* body = chassisBody ? chassisBody->Get(chassis) : chassis->GetComponent<Rigidbody2D>();
  Vec3 at = chassis->transform().position();
  float angle = body ? body->rotation() : chassis->transform().eulerAngles().z;
  angle = std::remainder(angle, 360.0f);
  out.angle = angle;
  out.angularVelocity = body ? body->angularVelocity() : 0;
  out.speed = body ? body->velocity().x : 0;
  // Under the chassis, ahead, and a quarter of the way ahead.
  const float xs[3] = {at.x, at.x + lookAhead, at.x + lookAhead * 0.25f};
  float ys[3];
  bool hits[3];
  GroundY(xs, at.y + 20, ys, hits);
  const float here = ys[0], ahead = ys[1], behind = ys[2];
  const bool hitHere = hits[0], hitAhead = hits[1], hitBehind = hits[2];
  out.slopeAhead = hitAhead && hitBehind ? std::atan2(ahead - behind, lookAhead * 0.75f) * kRadToDeg : 0;
  out.grounded = hitHere && at.y - here < 1.6f;
  out.slopeHere = SlopeUnder(at.x, at.y + 20);
  return true;
}

void Autopilot::Update() {
  LevelManager* level = level_.get();
  if (!level) {
    level = GameObject::FindObjectOfType<LevelManager>();
    level_.reset(level);
    best_ = 0;
    sinceBest_ = 0;
    emptyFor_ = 0;
    CarScript* car = level ? level->carScript.get() : nullptr;
    hovercraft_ = car && GameObject::As<HovercraftScript>(car);
  }
  if (!level || !level->playing()) return;
  // The driver starts once the interface is there, as a player would.
  UIScript* ui = level->ui.get();
  if (!ui || ui->gameEnded()) return;

  const float dt = Time::deltaTime();
  if (level->meters > best_ + 0.5f) {
    best_ = level->meters;
    sinceBest_ = 0;
  } else if (level->racing()) {
    sinceBest_ += dt;
  }
  const CarScript* car = level->carScript.get();
  emptyFor_ = car && car->outOfFuel() ? emptyFor_ + dt : 0;
  if (sinceBest_ > stuckSeconds || emptyFor_ > emptyTankSeconds) {
    ui->GiveUp();
    return;
  }

  if (hovercraft_ && !throttleOnly) {
    const Pedals p = PilotHovercraft(*level);
    level->pedalInput().Set(PedalSource::Autopilot, p.go, p.stop);
    return;
  }
  Sense sense;
  if (!Look(*level, lookAhead, sense, &chassisBody_)) return;
  const Pedals p = throttleOnly ? Pedals{true, false} : Decide(sense);
  level->pedalInput().Set(PedalSource::Autopilot, p.go, p.stop);
}

// ---- the hovercraft's pilot ----

namespace {
constexpr float kHoverPoolEntrySpeed = 4.5f;  // units per second
}  // namespace

bool Autopilot::LookHovercraft(const LevelManager& level, HoverSense& out,
                               ComponentCache<Rigidbody2D>* chassisBody) {
  const CarScript* car = level.carScript.get();
  GameObject* chassis = car ? car->player() : nullptr;
  if (!chassis) return false;
  Rigidbody2D* body = chassisBody ? chassisBody->Get(chassis) : chassis->GetComponent<Rigidbody2D>();
  const Vec3 at = chassis->transform().position();
  out.angle = std::remainder(body ? body->rotation() : chassis->transform().eulerAngles().z, 360.0f);
  out.angularVelocity = body ? body->angularVelocity() : 0;
  out.speed = body ? body->velocity().x : 0;
  // The ground (or a pool's surface) behind, under and ahead of the craft.
  constexpr size_t N = 5;
  const float dx[N] = {-1.5f, 0, 1.5f, 4, 8};
  Vec2 from[N];
  for (size_t i = 0; i < N; ++i) from[i] = {at.x + dx[i], at.y + 20};
  RaycastHit2D h[N];
  // What the cushions ride on (the ground, pools, obstacles), asked with the
  // craft's own mask: a second mask would make the physics rebuild its
  // index of static shapes for every ray.
  const auto* craft = GameObject::As<HovercraftScript>(const_cast<CarScript*>(car));
  const uint32_t mask = craft && craft->layerToIgnore ? craft->layerToIgnore : kTerrainMask;
  Physics2D::RaycastVertical(from, N, -1, 60, mask, h);
  float y[N];
  for (size_t i = 0; i < N; ++i) y[i] = h[i] ? h[i].point.y : at.y - 40;
  out.overLiquid = h[1] && h[1].collider->isTrigger();
  out.liquidAhead = (h[3] && h[3].collider->isTrigger()) || (h[4] && h[4].collider->isTrigger());
  out.slopeHere = std::atan2(y[2] - y[0], dx[2] - dx[0]) * kRadToDeg;
  out.slopeAhead = std::atan2(y[3] - y[1], dx[3] - dx[1]) * kRadToDeg;
  return true;
}

Autopilot::Pedals Autopilot::DecideHovercraft(const HoverSense& s) {
  Pedals p;
  // The nose measured against the ground: following a slope is fine,
  // rearing up off it is not.
  const float rise = s.angle - std::max(s.slopeHere, s.slopeAhead * 0.5f);
  if (s.angle > 60 || rise > 40) {
    p.stop = true;
    return p;
  }
  if (rise > 20 && s.angularVelocity > 0) return p;
  float limit = s.slopeAhead < -20 ? 6.0f : (s.slopeAhead < -10 ? 8.0f : 1e9f);
  // Onto a pool slowly: the cushions meet its flat surface all at once.
  if (s.liquidAhead && !s.overLiquid) limit = std::min(limit, kHoverPoolEntrySpeed);
  if (s.speed > limit) {
    p.stop = s.speed > limit + 3;
    return p;
  }
  p.go = true;
  return p;
}

Autopilot::Pedals Autopilot::PilotHovercraft(const LevelManager& level) {
  HoverSense sense;
  if (!LookHovercraft(level, sense, &chassisBody_)) return {};
  return DecideHovercraft(sense);
}

ENGINE_REGISTER_COMPONENT(Autopilot)

}  // namespace cragway
