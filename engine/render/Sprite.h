// Sprite: a rectangle of a Texture2D with a pivot and a scale (pixels per
// world unit). Shared like the texture it is cut from.
#pragma once

#include <memory>
#include <string>

#include "engine/render/Mesh.h"
#include "engine/render/SpriteCoverage.h"
#include "engine/render/Texture.h"

namespace engine {

class Sprite {
 public:
  // `rect` in texture pixels (clamped to the texture), `pivot` normalised
  // within the rect (0.5, 0.5 = centre). Null when the texture is null.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vec2 pivot = {0.5f, 0.5f},
                                        float pixelsPerUnit = 100.0f);

  std::string name;
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  Rect rect() const { return rect_; }
  // Pivot in pixels from the rect's bottom-left corner.
  Vec2 pivot() const { return pivot_; }
  float pixelsPerUnit() const { return ppu_; }
  // Local bounds (z extent 0).
  const Bounds& bounds() const { return bounds_; }
  // Texture coordinates of the rect: (u0, v0) bottom-left, (u1, v1) top-right.
  Vec4 uvRect() const;

  // Where a large sprite's picture is opaque and empty (SpriteCoverage),
  // worked out from the texture's pixels on the first call after they
  // change; null for a sprite under SpriteCoverage::kMinTexels and for one
  // whose cells would not spare any drawing.
  const SpriteCoverage* coverage() const;

  // How a sprite asset was named in a data file (for writing it back).
  std::string source;

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vec2 pivot_;
  float ppu_ = 100;
  Bounds bounds_;  // from the fields above, set with them
  mutable std::shared_ptr<const SpriteCoverage> coverage_;
  mutable uint64_t coverageVersion_ = 0;  // texture version it was computed from; 0: never
};

}  // namespace engine
