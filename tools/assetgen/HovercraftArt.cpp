// The hovercraft's pictures and engine sounds: the hull with its rubber
// skirt and fan duct (2.9 x 1.6 units at 100 px per unit, the hull's origin 0.4 units up from the bottom), one cushion
// bag, the propeller blade seen edge-on, the garage preview, and two
// seamless one-second loops of the fan engine (idle and flat out).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kRate = 22050;

using Poly = std::vector<std::pair<float, float>>;


const Rgba kHull{0.88f, 0.42f, 0.16f, 1}, kHullDark{0.62f, 0.27f, 0.10f, 1}, kSkirt{0.16f, 0.16f, 0.18f, 1},
    kTrim{0.95f, 0.92f, 0.82f, 1}, kGlass{0.55f, 0.78f, 0.9f, 1}, kMetal{0.55f, 0.57f, 0.6f, 1};

// Hull from x -1.3 to 1.3, skirt bottom at y -0.3, deck at 0.4.
void DrawHull(const Pen& p) {
  p.Poly({{-1.3f, -0.05f}, {1.2f, -0.05f}, {1.38f, 0.15f}, {1.2f, 0.4f}, {-1.25f, 0.4f}, {-1.35f, 0.2f}}, kHull);
  p.Poly({{-1.3f, -0.05f}, {1.2f, -0.05f}, {1.3f, 0.06f}, {-1.33f, 0.06f}}, kHullDark);
  p.Poly({{-1.2f, 0.28f}, {1.1f, 0.28f}, {1.16f, 0.33f}, {-1.22f, 0.33f}}, kTrim);
  // Windscreen in front of the driver.
  p.Poly({{0.25f, 0.4f}, {0.55f, 0.4f}, {0.3f, 0.68f}, {0.2f, 0.68f}}, kGlass);
  // The rubber skirt, in lobes.
  p.Poly({{-1.25f, -0.05f}, {1.2f, -0.05f}, {1.1f, -0.22f}, {-1.15f, -0.22f}}, kSkirt);
  for (int i = 0; i < 7; ++i) p.Circle(-1.05f + 0.35f * static_cast<float>(i), -0.2f, 0.1f, kSkirt);
  // Fan duct and mast at the stern.
  p.Poly({{-1.2f, 0.4f}, {-1.02f, 0.4f}, {-1.05f, 1.15f}, {-1.2f, 1.15f}}, kHullDark);
  p.Poly({{-1.27f, 0.42f}, {-1.17f, 0.42f}, {-1.17f, 1.2f}, {-1.27f, 1.2f}}, kMetal);
}

void DrawCushion(Canvas& c) {
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  c.FillCircle(w * 0.5f, h * 0.45f, h * 0.45f, {0.2f, 0.2f, 0.22f, 1});
  c.FillRect(w * 0.1f, h * 0.05f, w * 0.8f, h * 0.5f, {0.2f, 0.2f, 0.22f, 1});
  c.FillRect(w * 0.15f, h * 0.18f, w * 0.7f, h * 0.08f, {0.34f, 0.34f, 0.37f, 1});
}

// A seamless loop: the fan's blade pass at `hz` over a turbine whine and
// rushing air.
std::vector<float> FanLoop(int hz, float air, uint32_t seed) {
  const int n = kRate;
  std::vector<float> out(static_cast<size_t>(n));
  struct Partial {
    int freq;
    float amp, phase;
  };
  std::vector<Partial> parts;
  for (int k = 1; k <= 8; ++k) parts.push_back({hz * k, 0.45f / static_cast<float>(k * k) + 0.05f, 0.7f * k});
  parts.push_back({hz * 11, 0.08f, 0});
  uint32_t s = seed;
  auto rnd = [&]() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  // Whole-hertz partials keep the one-second loop seamless.
  for (int f = 200; f < 4000; f += 11) parts.push_back({f, air * 0.015f * (0.5f + rnd()), rnd() * 2 * kPi});
  float peak = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    float v = 0;
    for (const Partial& p : parts) v += p.amp * std::sin(2 * kPi * static_cast<float>(p.freq) * t + p.phase);
    out[static_cast<size_t>(i)] = v;
    peak = std::max(peak, std::fabs(v));
  }
  for (float& v : out) v = v / peak * 0.6f;
  return out;
}

void GenerateHovercraftArt(const std::string& out) {
  {
    Canvas c(290, 160);
    DrawHull(Pen{c, 145, 120, 100});
    c.Noise(0.05f, 31);
    c.WritePng(out + "/textures/vehicles/hovercraft_body.png");
  }
  {
    Canvas c(40, 24);
    DrawCushion(c);
    c.WritePng(out + "/textures/vehicles/hovercraft_cushion.png");
  }
  {
    // The blade edge-on: spun about its long axis it flickers in width.
    Canvas c(12, 80);
    c.FillRect(3, 0, 6, 80, {0.25f, 0.25f, 0.28f, 1});
    c.FillRect(3, 0, 6, 8, {0.95f, 0.8f, 0.2f, 1});
    c.FillRect(3, 72, 6, 8, {0.95f, 0.8f, 0.2f, 1});
    c.FillCircle(6, 40, 6, kMetal);
    c.WritePng(out + "/textures/vehicles/hovercraft_propeller.png");
  }
  // The same picture without the sky is the vehicle's icon (leaderboard rows).
  for (const bool icon : {false, true}) {
    Canvas c(256, 160);
    if (!icon) c.VerticalGradient({0.75f, 0.86f, 0.95f, 1}, {0.95f, 0.92f, 0.85f, 1});
    Pen p{c, 128, 110, 62};
    p.Poly({{-0.45f, 0.4f}, {-0.15f, 0.4f}, {-0.18f, 0.86f}, {-0.42f, 0.86f}}, {0.2f, 0.45f, 0.7f, 1});  // driver
    p.Circle(-0.27f, 1.05f, 0.17f, {0.96f, 0.8f, 0.64f, 1});
    DrawHull(p);
    p.Poly({{-1.24f, 0.6f}, {-1.2f, 0.6f}, {-1.2f, 1.4f}, {-1.24f, 1.4f}}, {0.25f, 0.25f, 0.28f, 1});
    c.WritePng(out + (icon ? "/textures/icons/vehicles/hovercraft.png" : "/textures/vehicles/hovercraft_preview.png"));
  }
  WriteWav(out + "/sounds/vehicles/hovercraft_idle.wav", FanLoop(55, 1, 501), 1, kRate);
  WriteWav(out + "/sounds/vehicles/hovercraft_high.wav", FanLoop(110, 2, 502), 1, kRate);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(HovercraftArt, assetgen::GenerateHovercraftArt);
