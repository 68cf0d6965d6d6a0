// Bounds: an axis-aligned box (centre and half-size), used by the renderer's
// culling and by the physics colliders' world boxes.
#pragma once

#include <algorithm>
#include <cstddef>

#include "engine/core/Math.h"

namespace engine {

// Axis-aligned box.
struct Bounds {
  Vec3 center, extents;
  Bounds() = default;
  Bounds(Vec3 c, Vec3 size) : center(c), extents(size * 0.5f) {}
  Vec3 size() const { return extents * 2.0f; }
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  void SetMinMax(Vec3 mn, Vec3 mx) {
    center = (mn + mx) * 0.5f;
    extents = (mx - mn) * 0.5f;
  }
  void Encapsulate(Vec3 p) {
    Vec3 mn = min(), mx = max();
    SetMinMax({std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)},
              {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)});
  }
  void Encapsulate(const Bounds& b);
  // Encapsulate(p) for `count` points in order (bit for bit the same box),
  // the points `stride` bytes apart.
  void Encapsulate(const Vec3* points, size_t count, size_t stride = sizeof(Vec3));
  bool Contains(Vec3 p) const;
  bool Intersects(const Bounds& b) const;
  // The box around this one after transforming it by `m`.
  Bounds Transformed(const Mat4& m) const;
};

}  // namespace engine
