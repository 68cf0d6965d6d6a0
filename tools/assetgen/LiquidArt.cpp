// The liquids' looks and sounds: water and oil textures (v runs from the
// pool's bottom at 0 through the front edge at 0.5 to the back of the top
// strip at 1; u does not matter) and the splash sound.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kRate = 22050;

Rgba Lerp(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Rows from the top of the picture (v = 1) to the bottom (v = 0).
void WriteLiquid(const std::string& path, Rgba topBack, Rgba topFront, Rgba edge, Rgba faceTop, Rgba faceBottom,
                 float shine) {
  const int W = 16, H = 128;
  Canvas c(W, H);
  for (int y = 0; y < H; ++y) {
    const float v = 1 - (static_cast<float>(y) + 0.5f) / H;
    Rgba col;
    if (v >= 0.5f) col = Lerp(topFront, topBack, (v - 0.5f) / 0.5f);
    else col = Lerp(faceBottom, faceTop, v / 0.5f);
    // A bright line where the surface meets the front face.
    const float d = std::fabs(v - 0.5f);
    if (d < 0.03f) col = Lerp(col, edge, 1 - d / 0.03f);
    // A soft highlight across the top strip.
    if (v > 0.62f && v < 0.8f) col = Lerp(col, edge, shine * std::sin((v - 0.62f) / 0.18f * kPi));
    c.FillRect(0, static_cast<float>(y), W, 1, col);
  }
  c.WritePng(path);
}

// A body hitting water: a low plop that drops in pitch under a spray of
// bright noise that fades quickly.
std::vector<float> Splash() {
  const int n = kRate * 6 / 10;
  std::vector<float> out(static_cast<size_t>(n));
  uint32_t s = 777;
  float lp = 0, hp = 0, prev = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    s = s * 1664525u + 1013904223u;
    const float noise = static_cast<float>(s >> 8) / 8388608.0f - 1;
    lp += (noise - lp) * 0.25f;
    hp = lp - prev;
    prev = lp;
    const float plop = std::sin(2 * kPi * (260 - 240 * t) * t) * std::exp(-t * 14);
    const float spray = (0.6f * lp + 0.8f * hp) * std::exp(-t * 7) * std::min(1.0f, t * 200);
    const float drops = std::sin(2 * kPi * 900 * t) * std::exp(-std::fmod(t, 0.13f) * 60) * std::exp(-t * 6) * 0.25f;
    out[static_cast<size_t>(i)] = 0.55f * plop + 0.7f * spray + drops;
  }
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  for (float& v : out) v = v / peak * 0.8f;
  return out;
}

void GenerateLiquidArt(const std::string& out) {
  WriteLiquid(out + "/textures/liquids/water.png", {0.45f, 0.72f, 0.92f, 0.55f}, {0.30f, 0.60f, 0.85f, 0.65f},
              {0.85f, 0.95f, 1, 0.9f}, {0.22f, 0.50f, 0.78f, 0.7f}, {0.08f, 0.22f, 0.45f, 0.85f}, 0.35f);
  WriteLiquid(out + "/textures/liquids/oil.png", {0.16f, 0.13f, 0.10f, 0.95f}, {0.10f, 0.08f, 0.06f, 0.97f},
              {0.55f, 0.50f, 0.38f, 1}, {0.08f, 0.06f, 0.05f, 0.97f}, {0.02f, 0.02f, 0.02f, 1}, 0.25f);
  WriteWav(out + "/sounds/liquids/splash.wav", Splash(), 1, kRate);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(LiquidArt, assetgen::GenerateLiquidArt);
