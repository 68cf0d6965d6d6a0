/*
 * Describes a projection volume as a matrix and as a world-space box, and registers the component
 * with RenderWorld while it is enabled. Both forms are computed afresh from the transform and
 * settings on each call, so no cache needs refreshing after a change. Disabling and destruction
 * both remove the projector.
 */
#include "engine/render/Projector.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/AssetFields.h"
#include "engine/render/RenderWorld.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Projector)

Projector::~Projector() { RenderWorld::Get().Remove(this); }

Mat4 Projector::viewProjection() const {
  const Transform& t = transform();
  Mat4 flip;
  // Negating z turns the object's forward axis, +z, into the -z that the view side of the
  // projection looks along.
  flip.m[10] = -1;
  Mat4 view = flip * Mat4::TRS(t.position(), t.rotation(), Vec3::One()).inverse();
  // Keeps the depth range from collapsing: near 0 and far 0 become 0.001 and 0.002.
  float n = std::max(nearClipPlane, 1e-3f), f = std::max(farClipPlane, n + 1e-3f);
  Mat4 proj = orthographic ? Mat4::Ortho(-orthographicSize * aspectRatio, orthographicSize * aspectRatio,
                                         -orthographicSize, orthographicSize, n, f)
                           : Mat4::Perspective(std::clamp(fieldOfView, 0.1f, 179.0f), aspectRatio, n, f);
  return proj * view;
}

Bounds Projector::volumeBounds() const {
  const Transform& t = transform();
  // Half the height at the far plane: 60 degrees and a far distance of 10 give tan(30) * 10, about
  // 5.77. An orthographic volume has the same height throughout.
  float halfH = orthographic ? orthographicSize : std::tan(fieldOfView * kDeg2Rad * 0.5f) * farClipPlane;
  float halfW = halfH * aspectRatio;
  float nearH = orthographic ? orthographicSize : std::tan(fieldOfView * kDeg2Rad * 0.5f) * nearClipPlane;
  float nearW = nearH * aspectRatio;
  Bounds b(t.TransformPoint({0, 0, nearClipPlane}), {});
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) {
      b.Encapsulate(t.position() + t.rotation() * Vec3{sx * nearW, sy * nearH, nearClipPlane});
      b.Encapsulate(t.position() + t.rotation() * Vec3{sx * halfW, sy * halfH, farClipPlane});
    }
  return b;
}

void Projector::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("nearClipPlane", nearClipPlane);
  f.field("farClipPlane", farClipPlane);
  f.field("fieldOfView", fieldOfView);
  f.field("aspectRatio", aspectRatio);
  f.field("orthographic", orthographic);
  f.field("orthographicSize", orthographicSize);
  f.field("ignoreLayers", ignoreLayers);
  f.field("material", material);
}

void Projector::OnEnable() { RenderWorld::Get().Add(this); }
void Projector::OnDisable() { RenderWorld::Get().Remove(this); }

}  // namespace engine
