// The game's application icon, drawn at the sizes desktops look for
// (icons/hicolor/<n>x<n>/apps/cragway.png): a rounded green tile with a
// hill, the sun and a small off-road buggy cresting the hill.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

void RoundedTile(Canvas& c, float size, float radius, Rgba color) {
  c.FillRect(radius, 0, size - 2 * radius, size, color);
  c.FillRect(0, radius, size, size - 2 * radius, color);
  for (float cx : {radius, size - radius})
    for (float cy : {radius, size - radius}) c.FillCircle(cx, cy, radius, color);
}

void DrawIcon(const std::string& out, int px) {
  const float s = static_cast<float>(px);
  Canvas c(px, px);
  const float r = s * 0.18f;
  RoundedTile(c, s, r, {0.16f, 0.42f, 0.30f, 1});
  // Sky band and sun.
  c.FillCircle(s * 0.72f, s * 0.30f, s * 0.12f, {1.0f, 0.80f, 0.25f, 1});
  // The hill: a smooth crest from left to right, inside the tile.
  std::vector<std::pair<float, float>> hill;
  const float inset = s * 0.02f;
  for (int i = 0; i <= 48; ++i) {
    float t = static_cast<float>(i) / 48.0f;
    float x = inset + t * (s - 2 * inset);
    float y = s * (0.66f - 0.16f * std::sin(t * 3.14159f));
    hill.emplace_back(x, y);
  }
  hill.emplace_back(s - r, s - inset);
  hill.emplace_back(r, s - inset);
  c.FillPolygon(hill, {0.93f, 0.62f, 0.16f, 1});
  // The bottom corners of the tile stay round.
  c.FillRect(r, s * 0.80f, s - 2 * r, s * 0.20f - inset, {0.80f, 0.50f, 0.12f, 1});
  c.FillRect(inset, s * 0.80f, r, s * 0.20f - r, {0.80f, 0.50f, 0.12f, 1});
  c.FillRect(s - r - inset, s * 0.80f, r, s * 0.20f - r, {0.80f, 0.50f, 0.12f, 1});
  c.FillCircle(r, s - r, r - inset, {0.80f, 0.50f, 0.12f, 1});
  c.FillCircle(s - r, s - r, r - inset, {0.80f, 0.50f, 0.12f, 1});
  // The buggy on the crest: body, cab and two wheels.
  const float cx = s * 0.5f, ground = s * 0.50f;
  const Rgba dark{0.12f, 0.12f, 0.14f, 1};
  c.FillPolygon({{cx - s * 0.20f, ground - s * 0.07f},
                 {cx + s * 0.20f, ground - s * 0.07f},
                 {cx + s * 0.23f, ground - s * 0.12f},
                 {cx - s * 0.18f, ground - s * 0.14f}},
                {0.85f, 0.20f, 0.16f, 1});
  c.FillPolygon({{cx - s * 0.08f, ground - s * 0.13f},
                 {cx + s * 0.06f, ground - s * 0.13f},
                 {cx + s * 0.02f, ground - s * 0.22f},
                 {cx - s * 0.06f, ground - s * 0.22f}},
                {0.98f, 0.97f, 0.92f, 1});
  for (float wx : {cx - s * 0.14f, cx + s * 0.14f}) {
    c.FillCircle(wx, ground - s * 0.045f, s * 0.075f, dark);
    c.FillCircle(wx, ground - s * 0.045f, s * 0.03f, {0.70f, 0.72f, 0.75f, 1});
  }
  c.WritePng(out + "/icons/hicolor/" + std::to_string(px) + "x" + std::to_string(px) + "/apps/cragway.png");
}

void GenerateIcon(const std::string& out) {
  for (int px : {48, 128, 256}) DrawIcon(out, px);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(icon, assetgen::GenerateIcon);
