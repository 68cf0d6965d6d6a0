// The log cabin that stands by the track in the forest and, snowed over, on
// the glacier: one atlas of 512 x 208 with the plain cabin in its left half
// and the same cabin under snow in its right half (the two texture sets of
// the cabin prop). Each half is 3.2 x 2.6 units at 80 pixels per unit, the
// cabin's foot on the bottom edge.

#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

using Points = std::vector<std::pair<float, float>>;

const Rgba kLog{0.52f, 0.33f, 0.18f, 1}, kLogDark{0.36f, 0.22f, 0.12f, 1}, kRoof{0.55f, 0.2f, 0.14f, 1};
const Rgba kRoofDark{0.38f, 0.13f, 0.1f, 1}, kStone{0.5f, 0.5f, 0.52f, 1}, kWindow{1.0f, 0.82f, 0.42f, 1};
const Rgba kFrame{0.9f, 0.86f, 0.74f, 1}, kSnow{0.96f, 0.98f, 1.0f, 1}, kSnowShade{0.78f, 0.85f, 0.95f, 1};

// Draws one cabin into the 256 x 208 cell starting at x = `ox`.
void DrawCabin(Canvas& c, float ox, bool snowy) {
  auto poly = [&](Points pts, Rgba col) {
    for (auto& p : pts) p.first += ox;
    c.FillPolygon(pts, col);
  };
  auto rect = [&](float x, float y, float w, float h, Rgba col) { c.FillRect(ox + x, y, w, h, col); };
  // Chimney behind the roof.
  rect(176, 34, 22, 60, kStone);
  rect(172, 28, 30, 10, Rgba{0.38f, 0.38f, 0.4f, 1});
  // Log walls: stacked logs with round ends.
  for (int i = 0; i < 8; ++i) {
    const float y = 200 - 12.0f * static_cast<float>(i + 1);
    rect(36, y, 184, 12, i % 2 ? kLog : Rgba{0.56f, 0.36f, 0.2f, 1});
    rect(36, y + 10, 184, 2, kLogDark);
    c.FillCircle(ox + 34, y + 6, 6, kLogDark);
    c.FillCircle(ox + 222, y + 6, 6, kLogDark);
  }
  rect(30, 198, 196, 10, kStone);  // footing
  // Door and window.
  rect(70, 128, 34, 70, kLogDark);
  rect(74, 132, 26, 66, Rgba{0.45f, 0.27f, 0.14f, 1});
  c.FillCircle(ox + 95, 166, 2.5f, kFrame);
  rect(140, 128, 48, 38, kFrame);
  rect(144, 132, 40, 30, kWindow);
  rect(162, 132, 4, 30, kFrame);
  rect(144, 145, 40, 4, kFrame);
  // Gabled roof over the walls.
  poly({{18, 106}, {128, 40}, {238, 106}, {226, 112}, {128, 54}, {30, 112}}, kRoofDark);
  poly({{30, 104}, {128, 46}, {226, 104}, {226, 110}, {128, 56}, {30, 110}}, kRoof);
  poly({{54, 104}, {128, 60}, {202, 104}}, kLogDark);  // gable end
  for (int i = 0; i < 4; ++i) {
    const float y = 74 + 8.0f * static_cast<float>(i);
    rect(128 - (y - 60) * 1.6f, y, (y - 60) * 3.2f, 2, kLog);
  }
  if (!snowy) return;
  // Snow: a thick cap over the roof and the chimney, drifts on the sill and
  // at the foot, icicles under the eaves.
  poly({{12, 108}, {128, 36}, {244, 108}, {236, 114}, {128, 48}, {22, 116}}, kSnow);
  poly({{22, 116}, {128, 48}, {236, 114}, {230, 118}, {128, 54}, {28, 120}}, kSnowShade);
  rect(170, 20, 34, 10, kSnow);
  c.FillCircle(ox + 187, 22, 10, kSnow);
  rect(138, 164, 52, 6, kSnow);
  for (int i = 0; i < 9; ++i) {
    const float x = 34 + 21.0f * static_cast<float>(i), len = 8 + static_cast<float>((i * 5) % 9);
    poly({{x, 116}, {x + 7, 116}, {x + 3.5f, 116 + len}}, Rgba{0.86f, 0.93f, 1.0f, 0.95f});
  }
  poly({{4, 208}, {12, 196}, {50, 190}, {110, 196}, {170, 188}, {230, 194}, {252, 200}, {252, 208}}, kSnow);
}

void GenerateCabinArt(const std::string& out) {
  Canvas c(512, 208);
  DrawCabin(c, 0, false);
  DrawCabin(c, 256, true);
  c.Noise(0.05f, 77);
  c.WritePng(out + "/textures/props/cabin.png");
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(CabinArt, assetgen::GenerateCabinArt);
