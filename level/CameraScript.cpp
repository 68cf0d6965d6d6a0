#include "level/CameraScript.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace cragway {

using engine::Vec3;

ENGINE_REGISTER_COMPONENT(CameraScript)

namespace {
const char* const kSky = "sky_texture";
}

void CameraScript::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("player", player);
  f.field("endPosition", endPosition);
  f.field("finished", finished);
  f.field("perspective", perspective);
  f.field("offset", offset);
  f.field("cameraPosA", cameraPosA);
  f.field("cameraPosB", cameraPosB);
  f.field("bgScaleA", bgScaleA);
  f.field("bgScaleB", bgScaleB);
  f.field("bgTexture", bgTexture);
}

void CameraScript::Start() {
  engine::Camera* camera = GetComponent<engine::Camera>();
  const float aspect = camera ? camera->aspect()
                              : static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
  aspectOffset = 1 - aspect;
  if (perspective) {
    if (camera) {
      camera->orthographic = false;
      camera->fieldOfView = kFieldOfView;
    }
    offset = cameraPosB + (cameraPosB - cameraPosA) * aspectOffset;
    transform().setRotation(engine::Quat::Euler(5.5f, -11.0f, -0.9f));
    if (!bgTexture) bgTexture.reset(engine::GameObject::Find(kSky));
    if (engine::GameObject* sky = bgTexture.get())
      sky->transform().setLocalScale(bgScaleB + (bgScaleB - bgScaleA) * aspectOffset);
  } else if (camera) {
    camera->orthographic = true;
    camera->orthographicSize = (1 - aspect) * 3.5f + 4;
  }
  Place();
}

void CameraScript::Follow(engine::GameObject* driver, Vec3 end) {
  player.reset(driver);
  endPosition = end;
  Place();
}

void CameraScript::Place() {
  const engine::GameObject* driver = player.get();
  if (!driver) return;
  smoothPosition = driver->transform().position() + offset;
  transform().setPosition(smoothPosition);
}

Vec3 CameraScript::Target(Vec3 driverPosition) const {
  Vec3 target = driverPosition + offset;
  if (target.x > endPosition.x) {
    target.x = endPosition.x;
    if (finished) target.y = endPosition.y + 2;
  }
  return target;
}

float CameraScript::SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never overshoot the target.
  if ((target - current > 0.0f) == (output > target)) {
    output = target;
    velocity = dt > 0 ? (output - target) / dt : 0;
  }
  return output;
}

Vec3 CameraScript::Step(Vec3 current, Vec3 target, float dt) const {
  const Vec3 delta = target - smoothPosition;
  const float k = std::clamp(3.0f / std::max(delta.magnitude(), 0.001f), 0.0f, 1.0f);
  // Each step starts from rest: the lag comes from the smoothing times alone.
  float vx = 0, vy = 0, vz = 0;
  Vec3 next;
  next.x = SmoothDamp(current.x, target.x, vx, 0.05f * k, dt);
  next.y = SmoothDamp(current.y, target.y, vy, 0.075f * k, dt);
  const float pullBack = std::clamp((std::fabs(delta.x) + std::fabs(delta.y)) * 0.5f, 1.0f, 1.5f);
  next.z = SmoothDamp(current.z, offset.z * pullBack, vz, 0.25f, dt);
  return next;
}

void CameraScript::FixedUpdate() {
  const engine::GameObject* driver = player.get();
  if (!driver) return;
  const Vec3 target = Target(driver->transform().position());
  smoothPosition = Step(transform().position(), target, engine::Time::fixedDeltaTime());
  transform().setPosition(smoothPosition);
}

}  // namespace cragway
