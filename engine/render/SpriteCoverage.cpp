/*
 * Divides a sprite's rect into cells and sorts them into opaque, empty and partial ones by their
 * alpha. Compute first builds two summed tables of texel counts, so that testing a cell with its
 * margin takes four lookups whatever its size. It then walks the cell rows upwards, joining opaque
 * cells into runs and equal runs into taller boxes. Input it cannot read gives an empty result,
 * for which useful() is false.
 */
#include "engine/render/SpriteCoverage.h"

#include <algorithm>
#include <cstdint>

namespace engine {

namespace {

// A texel coordinate outside 0..size-1 as the texture's wrap mode reads it.
int Wrap(int v, int size, TextureWrapMode mode) {
  // The remainder of a negative number is not positive in C++, hence the second step: -1 in a size
  // of 64 gives 63.
  if (mode == TextureWrapMode::Repeat) return ((v % size) + size) % size;
  return std::clamp(v, 0, size - 1);
}

}  // namespace

SpriteCoverage SpriteCoverage::Compute(const Texture2D& texture, RectInt rect) {
  SpriteCoverage out;
  const int tw = texture.width(), th = texture.height();
  rect.x = std::clamp(rect.x, 0, tw);
  rect.y = std::clamp(rect.y, 0, th);
  rect.width = std::clamp(rect.width, 0, tw - rect.x);
  rect.height = std::clamp(rect.height, 0, th - rect.y);
  if (rect.width <= 0 || rect.height <= 0) return out;
  const std::vector<uint8_t>& px = texture.rawData();
  const int bpp = texture.bytesPerPixel();
  // Formats other than these two get -1, and all their texels then count as opaque.
  const int alphaAt = texture.format() == TextureFormat::RGBA32 ? 3 : texture.format() == TextureFormat::Alpha8 ? 0 : -1;
  if (px.size() < static_cast<size_t>(tw) * static_cast<size_t>(th) * static_cast<size_t>(bpp)) return out;

  // Counts of opaque and of non-empty texels over the rect and its margin,
  // summed from the bottom-left corner (one extra row and column of zeros).
  const int m = kMargin;
  const int ew = rect.width + 2 * m, eh = rect.height + 2 * m;
  const size_t stride = static_cast<size_t>(ew) + 1;
  std::vector<uint32_t> opaqueSum(stride * (static_cast<size_t>(eh) + 1), 0), seenSum(opaqueSum.size(), 0);
  for (int y = 0; y < eh; ++y) {
    const int ty = Wrap(rect.y + y - m, th, texture.wrapMode);
    uint32_t opaqueRow = 0, seenRow = 0;
    for (int x = 0; x < ew; ++x) {
      const int tx = Wrap(rect.x + x - m, tw, texture.wrapMode);
      const uint8_t a = alphaAt < 0 ? 255 : px[(static_cast<size_t>(ty) * static_cast<size_t>(tw) + static_cast<size_t>(tx)) * static_cast<size_t>(bpp) + static_cast<size_t>(alphaAt)];
      opaqueRow += a == 255 ? 1 : 0;
      seenRow += a != 0 ? 1 : 0;
      const size_t at = (static_cast<size_t>(y) + 1) * stride + static_cast<size_t>(x) + 1;
      // The count for this row so far plus the entry one row below gives the total of everything
      // below and to the left.
      opaqueSum[at] = opaqueSum[at - stride] + opaqueRow;
      seenSum[at] = seenSum[at - stride] + seenRow;
    }
  }
  // Sum over the margin-grown cell [x0, x1) x [y0, y1) (rect texels).
  auto sum = [&](const std::vector<uint32_t>& s, int x0, int y0, int x1, int y1) {
    // Table column 0 stands for texel -m, so unshifted cell coordinates already start at the
    // margin and only the far edges need 2 * m. A cell from 0 to 32 with margin 4 reads columns 0
    // and 40, which bound texels -4 to 35.
    const size_t a = static_cast<size_t>(y0) * stride + static_cast<size_t>(x0);
    const size_t b = static_cast<size_t>(y0) * stride + static_cast<size_t>(x1 + 2 * m);
    const size_t c = static_cast<size_t>(y1 + 2 * m) * stride + static_cast<size_t>(x0);
    const size_t d = static_cast<size_t>(y1 + 2 * m) * stride + static_cast<size_t>(x1 + 2 * m);
    return s[d] - s[b] - s[c] + s[a];
  };

  // Rounded up: a rect 70 texels wide has 3 columns, the last one 6 texels wide.
  const int cols = (rect.width + kCell - 1) / kCell, rows = (rect.height + kCell - 1) / kCell;
  struct Open {
    int c0, c1;  // cell columns [c0, c1)
    int y0;      // texel row where it starts
  };
  std::vector<Open> open, next;
  auto close = [&](const Open& o, int y1) {
    const int x0 = o.c0 * kCell, x1 = std::min(rect.width, o.c1 * kCell);
    out.opaque.push_back({std::max(0, x0 - 1), std::max(0, o.y0 - 1), std::min(rect.width, x1 + 1), std::min(rect.height, y1 + 1)});
  };
  for (int r = 0; r < rows; ++r) {
    const int y0 = r * kCell, y1 = std::min(rect.height, y0 + kCell);
    next.clear();
    int runStart = -1;
    // Goes one step past the last column, where `opaque` stays false, so that a run reaching the
    // right edge is ended too.
    for (int c = 0; c <= cols; ++c) {
      bool opaque = false;
      if (c < cols) {
        const int x0 = c * kCell, x1 = std::min(rect.width, x0 + kCell);
        const uint32_t area = static_cast<uint32_t>((x1 - x0 + 2 * m) * (y1 - y0 + 2 * m));
        opaque = sum(opaqueSum, x0, y0, x1, y1) == area;
        if (!opaque) {
          if (sum(seenSum, x0, y0, x1, y1) == 0) ++out.emptyCells;
          else out.partial.push_back({x0, y0, x1, y1});
        }
      }
      if (opaque && runStart < 0) runStart = c;
      if (!opaque && runStart >= 0) {
        // A run of the row below with the same columns grows upwards.
        auto same = std::find_if(open.begin(), open.end(), [&](const Open& o) { return o.c0 == runStart && o.c1 == c; });
        if (same != open.end()) {
          // Moved to `next` with its old y0, so the box keeps its starting row while it grows.
          next.push_back(*same);
          open.erase(same);
        } else {
          next.push_back({runStart, c, y0});
        }
        runStart = -1;
      }
    }
    // Runs still in `open` were not continued by this row, so their boxes end where it starts.
    for (const Open& o : open) close(o, y0);
    open.swap(next);
  }
  // The top row has no row above to end its runs, and it may be shorter than a full cell.
  for (const Open& o : open) close(o, rect.height);
  return out;
}

}  // namespace engine
