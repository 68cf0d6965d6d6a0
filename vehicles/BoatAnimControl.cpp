/*
 * Glides a boat after its target with a damped spring, once per frame. Update moves x first, then
 * uses the distance that is left to choose the rowing flag and the facing angle. Position and
 * angle each keep their own velocity between frames, which SmoothDamp reads and rewrites.
 */
#include "vehicles/BoatAnimControl.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace cragway {

using namespace engine;

void BoatAnimControl::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("target", target).field("smoothTime", smoothTime).field("rotSmoothTime", rotSmoothTime);
  f.field("animator", animator).field("splashFX", splashFX);
}

float BoatAnimControl::SmoothDamp(float current, float to, float& velocity, float time, float dt) {
  time = std::max(0.0001f, time);
  const float omega = 2.0f / time;
  const float x = omega * dt;
  // Polynomial approximation of exp(-x), which stays between 0 and 1 for any x from zero up.
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - to;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float out = to + (change + temp) * decay;
  // Never overshoot the target.
  if ((to - current > 0) == (out > to)) {
    out = to;
    velocity = dt > 0 ? (out - to) / dt : 0;
  }
  return out;
}

float BoatAnimControl::SmoothDampAngle(float current, float to, float& velocity, float time, float dt) {
  // From 350 to 10 the remainder is -340, which becomes 20, so the damping aims at 370 instead of
  // turning back through 340 degrees.
  float delta = std::fmod(to - current, 360.0f);
  if (delta > 180) delta -= 360;
  if (delta < -180) delta += 360;
  return SmoothDamp(current, current + delta, velocity, time, dt);
}

void BoatAnimControl::Awake() {
  if (!animator) animator.reset(GetComponent<Animator>());
}

void BoatAnimControl::Update() {
  Transform* t = target.get();
  if (!t) return;
  const float dt = Time::deltaTime();
  const float tx = t->position().x;
  Vec3 p = transform().position();
  p.x = SmoothDamp(p.x, tx, yVelocity, smoothTime, dt);
  transform().setPosition(p);
  const float e = p.x - tx;
  if (Animator* a = animator.get()) a->SetBool("row", std::fabs(e) > kRowDistance);
  rotationTarget = e >= 0 ? 0.0f : 180.0f;
  const Vec3 r = transform().localEulerAngles();
  transform().setLocalEulerAngles({r.x, SmoothDampAngle(r.y, rotationTarget, yRotation, rotSmoothTime, dt), r.z});
}

void BoatAnimControl::OnAnimationEvent(const std::string& function, int) {
  if (function == "Splash") Splash();
}

void BoatAnimControl::Splash() {
  const Prefab* fx = splashFX.get();
  if (!fx) return;
  GameObject* splash = Instantiate(*fx, &gameObject());
  // Placed at the boat's origin while still its child, then detached so that it stays behind as
  // the boat moves on. The scale is set last, when no parent can affect it.
  splash->transform().SetLocalPositionAndRotation({0, 0, 0}, Quat::Identity());
  splash->transform().SetParent(nullptr, true);
  splash->transform().setLocalScale({1, 1, 1});
}

ENGINE_REGISTER_COMPONENT(BoatAnimControl)

}  // namespace cragway
