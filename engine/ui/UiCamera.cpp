/*
 * Converts between screen pixels and world space for orthographic and perspective cameras. The
 * conversions all start from the camera's pixel rectangle, so rays, projected points and pixel
 * sizes agree even when the camera covers only part of its target.
 */
#include "engine/ui/UiCamera.h"

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace engine::ui {

void CameraPixelRect(const Camera& camera, float& x, float& y, float& width, float& height) {
  float sw = static_cast<float>(Screen::width()), sh = static_cast<float>(Screen::height());
  if (camera.targetTexture) {
    sw = static_cast<float>(camera.targetTexture->width());
    sh = static_cast<float>(camera.targetTexture->height());
  }
  // The camera's rect is a fraction of the target: x 0.5 and width 0.5 on an 800 pixel wide screen
  // give x 400 and width 400. Sizes stay at 1 or more because callers divide by them.
  x = camera.rect.x * sw;
  y = camera.rect.y * sh;
  width = std::max(1.0f, camera.rect.width * sw);
  height = std::max(1.0f, camera.rect.height * sh);
}

namespace {
float HalfHeightAt(const Camera& camera, float distance) {
  if (camera.orthographic) return camera.orthographicSize;
  return distance * std::tan(camera.fieldOfView * 0.5f * kDeg2Rad);
}
}  // namespace

float UnitsPerPixel(const Camera& camera, float distance) {
  float x, y, w, h;
  CameraPixelRect(camera, x, y, w, h);
  // An orthographic size of 5 on 500 pixels gives 2 * 5 / 500 = 0.02 units per pixel at any
  // distance.
  return 2.0f * HalfHeightAt(camera, distance) / h;
}

ScreenRay RayFromScreen(const Camera& camera, Vec2 screen) {
  float px, py, w, h;
  CameraPixelRect(camera, px, py, w, h);
  const Transform& t = camera.transform();
  Vec3 right = t.right(), up = t.up(), forward = t.forward();
  // Offsets from the view centre in [-1, 1].
  float nx = ((screen.x - px) / w) * 2.0f - 1.0f;
  float ny = ((screen.y - py) / h) * 2.0f - 1.0f;
  // The field of view and orthographic size are vertical, so sideways offsets are scaled by the
  // aspect.
  float aspect = w / h;
  if (camera.orthographic) {
    float hh = camera.orthographicSize;
    // Orthographic rays are parallel, so the pixel moves the origin; in perspective it tilts the
    // direction instead.
    Vec3 origin = t.position() + right * (nx * hh * aspect) + up * (ny * hh);
    return {origin, forward};
  }
  float tanHalf = std::tan(camera.fieldOfView * 0.5f * kDeg2Rad);
  Vec3 dir = forward + right * (nx * tanHalf * aspect) + up * (ny * tanHalf);
  return {t.position(), dir.normalized()};
}

Vec3 WorldToScreen(const Camera& camera, Vec3 world) {
  float px, py, w, h;
  CameraPixelRect(camera, px, py, w, h);
  const Transform& t = camera.transform();
  Vec3 rel = world - t.position();
  float x = Vec3::Dot(rel, t.right()), y = Vec3::Dot(rel, t.up()), z = Vec3::Dot(rel, t.forward());
  float aspect = w / h;
  // The clamp avoids dividing by zero at the camera plane. The returned z is not clamped, so
  // callers can recognise points behind the camera by its negative sign.
  float hh = camera.orthographic ? camera.orthographicSize : std::max(1e-6f, z) * std::tan(camera.fieldOfView * 0.5f * kDeg2Rad);
  float nx = x / (hh * aspect), ny = y / hh;
  return {px + (nx + 1.0f) * 0.5f * w, py + (ny + 1.0f) * 0.5f * h, z};
}

}  // namespace engine::ui
