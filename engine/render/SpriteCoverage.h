// Where a large sprite's picture is opaque, empty or in between, on a grid
// of cells over its rect. A software rasteriser pays for every pixel a quad
// covers, and a parallax layer or a painted backdrop fills most of the
// screen: drawn as its cells, the empty ones cost nothing, and the opaque
// ones can be drawn without blending and with depth writes ahead of the
// transparent queue, so that what lies behind them is rejected before it is
// shaded. Only the cells in between are blended.
#pragma once

#include <vector>

#include "engine/render/Texture.h"

namespace engine {

struct SpriteCoverage {
  // Cell side in texels.
  static constexpr int kCell = 32;
  // Sprites whose rect holds fewer texels are drawn as one quad.
  static constexpr int kMinTexels = 512 * 256;
  // A cell counts as opaque (or empty) only when the texels up to this far
  // around it are too: bilinear filtering, and the first level of the mip
  // chain, read that far, so a sample inside never picks up a translucent texel.
  static constexpr int kMargin = 4;

  // A rectangle in texels from the rect's bottom-left corner.
  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    constexpr bool operator==(const Box&) const = default;
  };
  // Runs of opaque cells, merged along rows and then over rows with the same
  // run, each grown by one texel (within the rect) so that it overlaps its
  // neighbours: the texels there are opaque too, and the overlap closes any
  // crack where the edges of neighbouring boxes do not meet exactly.
  std::vector<Box> opaque;
  // Cells with some texels neither opaque nor empty, one box per cell, so
  // that neighbours share their corners exactly.
  std::vector<Box> partial;
  // Cells that are wholly empty (nothing is drawn there).
  int emptyCells = 0;

  // True when drawing the cells beats drawing the rect as one quad: some
  // cell is opaque or empty.
  bool useful() const { return !opaque.empty() || emptyCells > 0; }

  // The coverage of `rect` (texels, rows from the bottom, within the
  // texture) of `texture`. Texels outside the texture read as the texture
  // samples them there (clamped or repeated).
  static SpriteCoverage Compute(const Texture2D& texture, RectInt rect);
};

}  // namespace engine
