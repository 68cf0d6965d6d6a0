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
  // The hill: a smooth crest from edge to edge, its lower outline following
  // the tile's rounded bottom corners.
  std::vector<std::pair<float, float>> hill;
  for (int i = 0; i <= 48; ++i) {
    float t = static_cast<float>(i) / 48.0f;
    hill.emplace_back(t * s, s * (0.66f - 0.16f * std::sin(t * 3.14159f)));
  }
  for (int i = 0; i <= 12; ++i) {  // bottom right corner, from the side to the bottom
    float a = 3.14159f * 0.5f * static_cast<float>(i) / 12.0f;
    hill.emplace_back(s - r + r * std::cos(a), s - r + r * std::sin(a));
  }
  for (int i = 0; i <= 12; ++i) {  // bottom left corner, from the bottom to the side
    float a = 3.14159f * 0.5f * (1.0f + static_cast<float>(i) / 12.0f);
    hill.emplace_back(r + r * std::cos(a), s - r + r * std::sin(a));
  }
  c.FillPolygon(hill, {0.93f, 0.62f, 0.16f, 1});
  // A darker band of earth under the grass line.
  std::vector<std::pair<float, float>> band;
  for (int i = 0; i <= 48; ++i) {
    float t = static_cast<float>(i) / 48.0f;
    band.emplace_back(t * s, s * (0.74f - 0.16f * std::sin(t * 3.14159f)));
  }
  for (int i = 48; i >= 0; --i) {
    float t = static_cast<float>(i) / 48.0f;
    band.emplace_back(t * s, s * (0.78f - 0.16f * std::sin(t * 3.14159f)));
  }
  c.FillPolygon(band, {0.80f, 0.50f, 0.12f, 1});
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
