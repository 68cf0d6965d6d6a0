// Screen rays and projections for UI ray casting, worked out from a camera's
// settings and transform (screen pixels, origin bottom left).
#pragma once

#include "engine/core/Math.h"

namespace engine {

class Camera;

struct ScreenRay {
  Vec3 origin, direction;  // direction normalised
};

namespace ui {
// The camera's pixel rectangle on the screen (or its target texture).
void CameraPixelRect(const Camera& camera, float& x, float& y, float& width, float& height);
ScreenRay RayFromScreen(const Camera& camera, Vec2 screen);
// Screen point of a world point; z is the distance in front of the camera.
Vec3 WorldToScreen(const Camera& camera, Vec3 world);
// World units per screen pixel at `distance` in front of the camera.
float UnitsPerPixel(const Camera& camera, float distance);
}  // namespace ui

}  // namespace engine
