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
    if (camera) KeepDriverInView(*camera);
    if (!bgTexture) bgTexture.reset(engine::GameObject::Find(kSky));
    if (engine::GameObject* sky = bgTexture.get())
      sky->transform().setLocalScale(bgScaleB + (bgScaleB - bgScaleA) * aspectOffset);
  } else if (camera) {
    camera->orthographic = true;
    camera->orthographicSize = (1 - aspect) * 3.5f + 4;
  }
  Place();
}

void CameraScript::KeepDriverInView(engine::Camera& camera) {
  // The offsets between the two authored positions suit screens near 16:9;
  // on square, portrait or very wide screens they would leave the vehicle at
  // or past the left edge, and even at 16:9 behind the brake pedal. The
  // driver keeps at least a fifth of the view's width (and two units) to its
  // left, 15 % to its right, and sits between half and four fifths of the
  // height, so that the vehicle rides above the pedals.
  const Vec3 saved = transform().position();
  const float tanHalf = std::tan(camera.fieldOfView * 0.5f * 3.14159265f / 180.0f);
  for (int i = 0; i < 3; ++i) {
    transform().setPosition(offset);  // a driver at the origin
    const Vec3 v = camera.WorldToViewportPoint({0, 0, 0});
    if (v.z <= 0) break;
    const float height = 2 * v.z * tanHalf, width = height * camera.aspect();
    const float left = std::max(0.2f, 2.0f / width), right = 0.85f;
    if (v.x < left) offset.x -= (left - v.x) * width;
    else if (v.x > right) offset.x += (v.x - right) * width;
    if (v.y < 0.5f) offset.y -= (0.5f - v.y) * height;
    else if (v.y > 0.8f) offset.y += (v.y - 0.8f) * height;
  }
  transform().setPosition(saved);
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
