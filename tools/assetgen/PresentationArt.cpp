// Pictures of the ride's presentation: the finish balloons and their rope,
// the rating stars and the segment of the interface gauges.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;

std::vector<std::pair<float, float>> Ellipse(float cx, float cy, float rx, float ry, int steps) {
  std::vector<std::pair<float, float>> p;
  for (int i = 0; i < steps; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(steps);
    p.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
  }
  return p;
}

Rgba Shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// A balloon 128 x 160 pixels: an egg shape with a shine, a knot at the bottom.
void WriteBalloon(const std::string& out, const std::string& name, Rgba color) {
  Canvas c(128, 160);
  std::vector<std::pair<float, float>> body;
  for (int i = 0; i < 64; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 64.0f;
    float s = std::sin(a);
    // Narrower towards the bottom (s > 0 is down in picture coordinates).
    float rx = 56 * (1 - 0.18f * std::max(0.0f, s));
    body.emplace_back(64 + rx * std::cos(a), 66 + 64 * s);
  }
  c.FillPolygon(body, Shade(color, 0.8f));
  c.FillPolygon(Ellipse(60, 60, 46, 54, 48), color);
  c.FillPolygon(Ellipse(44, 38, 12, 20, 24), {1, 1, 1, 0.45f});
  c.FillPolygon({{56, 140}, {72, 140}, {64, 130}}, Shade(color, 0.7f));
  c.FillRect(61, 139, 6, 6, Shade(color, 0.6f));
  c.WritePng(out + "/textures/celebration/balloon_" + name + ".png");
}

// One rope segment, 8 x 64 pixels.
void WriteRope(const std::string& out) {
  Canvas c(8, 64);
  c.FillRect(2.5f, 0, 3, 64, {0.92f, 0.90f, 0.84f, 1});
  c.FillRect(4.5f, 0, 1, 64, {0.70f, 0.68f, 0.62f, 1});
  c.WritePng(out + "/textures/celebration/rope.png");
}

std::vector<std::pair<float, float>> Star(float cx, float cy, float outer, float inner) {
  std::vector<std::pair<float, float>> p;
  for (int i = 0; i < 10; ++i) {
    float a = -kPi / 2 + kPi * static_cast<float>(i) / 5.0f;
    float r = i % 2 ? inner : outer;
    p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return p;
}

void WriteStars(const std::string& out) {
  Canvas empty(128, 128);
  empty.FillPolygon(Star(64, 68, 60, 25), {0.45f, 0.47f, 0.52f, 1});
  empty.FillPolygon(Star(64, 68, 48, 19), {0.75f, 0.77f, 0.80f, 1});
  empty.WritePng(out + "/textures/ui/star_empty.png");
  Canvas full(128, 128);
  full.FillPolygon(Star(64, 68, 60, 25), {0.85f, 0.52f, 0.08f, 1});
  full.FillPolygon(Star(64, 68, 48, 19), {1.0f, 0.80f, 0.20f, 1});
  full.FillPolygon(Star(58, 58, 16, 7), {1, 1, 0.85f, 0.6f});
  full.WritePng(out + "/textures/ui/star_full.png");
}

// A white, rounded segment of a gauge (tinted by the image that shows it).
void WriteGaugeSegment(const std::string& out) {
  Canvas c(32, 48);
  c.FillRect(4, 0, 24, 48, {1, 1, 1, 1});
  c.FillRect(0, 4, 32, 40, {1, 1, 1, 1});
  for (auto [x, y] : std::vector<std::pair<float, float>>{{4, 4}, {28, 4}, {4, 44}, {28, 44}}) c.FillCircle(x, y, 4, {1, 1, 1, 1});
  c.WritePng(out + "/textures/ui/gauge_segment.png");
}

void GeneratePresentationArt(const std::string& out) {
  WriteBalloon(out, "red", {0.90f, 0.16f, 0.18f, 1});
  WriteBalloon(out, "blue", {0.16f, 0.42f, 0.90f, 1});
  WriteBalloon(out, "yellow", {0.98f, 0.80f, 0.14f, 1});
  WriteBalloon(out, "green", {0.20f, 0.74f, 0.28f, 1});
  WriteBalloon(out, "purple", {0.58f, 0.26f, 0.82f, 1});
  WriteRope(out);
  WriteStars(out);
  WriteGaugeSegment(out);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(PresentationArt, assetgen::GeneratePresentationArt);
