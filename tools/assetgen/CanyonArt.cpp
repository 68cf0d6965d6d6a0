// The canyon's look: its ground texture (256 x 256, v up, repeating along
// u): dusty sand on the top surface (v 0.9..1), layered red sandstone on the
// front face (v 0.1..0.9) and dark rock at the bottom (v 0..0.1).

#include <cmath>
#include <cstdint>
#include <string>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

void GenerateCanyonArt(const std::string& out) {
  const int S = 256;
  Canvas c(S, S);
  auto rowOf = [&](float v) { return (1 - v) * S; };
  c.FillRect(0, rowOf(1), S, rowOf(0.9f) - rowOf(1), {0.86f, 0.66f, 0.42f, 1});
  // Sandstone in bands of slightly different reds; each band's edge waves
  // with whole periods across the picture, so it tiles along u.
  const Rgba bands[] = {{0.78f, 0.42f, 0.24f, 1}, {0.70f, 0.35f, 0.20f, 1}, {0.82f, 0.52f, 0.30f, 1},
                        {0.64f, 0.30f, 0.18f, 1}, {0.74f, 0.40f, 0.24f, 1}, {0.58f, 0.27f, 0.16f, 1}};
  const float top = rowOf(0.9f), bottom = rowOf(0.1f);
  const int n = 6;
  for (int b = 0; b < n; ++b) {
    const float y0 = top + (bottom - top) * static_cast<float>(b) / n;
    const float y1 = top + (bottom - top) * static_cast<float>(b + 1) / n;
    for (int x = 0; x < S; x += 2) {
      const float fx = static_cast<float>(x);
      const float wave = 3 * std::sin(fx / S * 2 * 3.14159265f * static_cast<float>(b + 1) + static_cast<float>(b));
      const float ya = b == 0 ? y0 : y0 + wave;
      c.FillRect(fx, ya, 2, y1 + 4 - ya, bands[b]);
    }
  }
  c.FillRect(0, bottom, S, S - bottom, {0.38f, 0.22f, 0.15f, 1});
  // A sandy lip over the front edge.
  for (int x = 0; x < S; x += 16) {
    const float fx = static_cast<float>(x);
    c.FillPolygon({{fx, top - 1}, {fx + 16, top - 1}, {fx + 8, top + 5 + static_cast<float>((x * 5) % 7)}},
                  Mix({0.86f, 0.66f, 0.42f, 1}, {0.78f, 0.42f, 0.24f, 1}, 0.3f));
  }
  c.Noise(0.14f, 4711);
  c.WritePng(out + "/textures/terrain/canyon.png");
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(CanyonArt, assetgen::GenerateCanyonArt);
