// A position and rotation on the ghost grid: x and y in hundredths of a
// world unit, r in whole degrees.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

namespace cragway {

struct GhostPosition {
  int64_t x = 0;
  int64_t y = 0;
  int64_t r = 0;

  engine::Vec3 position() const {
    return {static_cast<float>(x) / 100.0f, static_cast<float>(y) / 100.0f, 0.0f};
  }
  float rotation() const { return static_cast<float>(r); }

  // Differences take the shorter way round: r lies in -180..179 for inputs in 0..359.
  friend GhostPosition operator-(const GhostPosition& a, const GhostPosition& b) {
    int64_t r = a.r - b.r;
    if (r < -180) r += 360;
    if (r >= 180) r -= 360;
    return {a.x - b.x, a.y - b.y, r};
  }
  // Sums keep accumulated rotations within -360..359.
  friend GhostPosition operator+(const GhostPosition& a, const GhostPosition& b) {
    int64_t r = a.r + b.r;
    if (r < -360) r += 360;
    if (r >= 360) r -= 360;
    return {a.x + b.x, a.y + b.y, r};
  }
  friend bool operator==(const GhostPosition&, const GhostPosition&) = default;
};

}  // namespace cragway
