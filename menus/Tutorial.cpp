/*
 * Turns a tutorial step's place and size into screen pixels, by the render mode of its root
 * canvas. On an overlay canvas world units count as pixels; on a world-space canvas the points go
 * through the main camera, or are used as they are when there is none. A camera-space canvas is
 * not supported: it logs an error and yields the plain position or size.
 */
#include "menus/Tutorial.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

using namespace engine;

namespace cragway {

void Tutorial::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("priority", priority);
}

void TutorialStep::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("offset", offset);
  f.field("size", size);
}

void TutorialStep::Awake() { canvas_.reset(GetComponentInParent<Canvas>()); }

// Looks again while the reference is empty, so a step can be asked before its Awake ran.
Canvas* TutorialStep::canvas() const {
  if (!canvas_) canvas_.reset(GetComponentInParent<Canvas>());
  return canvas_.get();
}

// The offset is scaled but not turned: x = 10 under a world scale of 2 moves the point 20 along
// the world's x axis.
Vec3 TutorialStep::WorldPoint() const {
  const Vec3 s = transform().lossyScale();
  return transform().position() + Vec3{offset.x * s.x, offset.y * s.y, offset.z * s.z};
}

namespace {
// A step without a canvas is treated as one on an overlay.
RenderMode ModeOf(const Canvas* c) { return c ? c->rootCanvas()->renderMode : RenderMode::ScreenSpaceOverlay; }
const char* ModeName(RenderMode m) {
  switch (m) {
    case RenderMode::ScreenSpaceOverlay: return "ScreenSpaceOverlay";
    case RenderMode::ScreenSpaceCamera: return "ScreenSpaceCamera";
    case RenderMode::WorldSpace: return "WorldSpace";
  }
  return "unknown";
}
}  // namespace

Vec2 TutorialStep::screenPoint() const {
  switch (ModeOf(canvas())) {
    case RenderMode::ScreenSpaceOverlay: return WorldPoint().xy();
    case RenderMode::WorldSpace:
      if (Camera* cam = Camera::main()) return cam->WorldToScreenPoint(WorldPoint()).xy();
      return WorldPoint().xy();
    case RenderMode::ScreenSpaceCamera: break;
  }
  Log::Error(std::string("No support for mode: ") + ModeName(ModeOf(canvas())));
  return transform().position().xy();
}

float TutorialStep::screenSize() const {
  switch (ModeOf(canvas())) {
    case RenderMode::ScreenSpaceOverlay: return size * transform().lossyScale().x;
    case RenderMode::WorldSpace:
      // The width is the distance in screen x between the projections of the step's origin and of
      // a point `size` local units away.
      if (Camera* cam = Camera::main())
        return cam->WorldToScreenPoint(transform().TransformPoint({size, size, 0})).x -
               cam->WorldToScreenPoint(transform().TransformPoint({0, 0, 0})).x;
      return size * transform().lossyScale().x;
    case RenderMode::ScreenSpaceCamera: break;
  }
  Log::Error(std::string("No support for mode: ") + ModeName(ModeOf(canvas())));
  return size;
}

ENGINE_REGISTER_COMPONENT(Tutorial)
ENGINE_REGISTER_COMPONENT(TutorialStep)

}  // namespace cragway
