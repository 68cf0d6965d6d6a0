// The dirt bike: its body (frame, engine, tank, seat, number plate, fenders
// and handlebar; 2.6 x 1.7 units at 100 px per unit, the chassis origin at
// (1.3, 0.75) from the bottom left), the knobbly spoked wheels, the swing arm
// and the fork (drawn towards -x from their pivot at the right end), the lamp,
// the garage preview and two seamless engine loops with a two-stroke rasp.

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

Rgba Shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

const Rgba kPaint{0.95f, 0.45f, 0.08f, 1};   // orange plastics
const Rgba kFrame{0.16f, 0.17f, 0.20f, 1};
const Rgba kMetal{0.62f, 0.64f, 0.68f, 1};
constexpr float kWheelR = 0.36f;

void DrawBody(const Pen& pen) {
  // Exhaust pipe behind the engine, up under the seat.
  pen.RoundBar(0.05f, -0.20f, -0.35f, 0.10f, 0.07f, Shade(kMetal, 0.7f));
  pen.RoundBar(-0.35f, 0.10f, -0.80f, 0.18f, 0.09f, Shade(kMetal, 0.85f));
  pen.Circle(-0.84f, 0.18f, 0.04f, {0.08f, 0.08f, 0.08f, 1});
  // Frame: down tube, spine, seat rail.
  pen.RoundBar(0.52f, 0.30f, 0.12f, -0.22f, 0.07f, kFrame);
  pen.RoundBar(0.52f, 0.30f, -0.12f, 0.22f, 0.07f, kFrame);
  pen.RoundBar(-0.12f, 0.22f, -0.12f, -0.22f, 0.07f, kFrame);
  pen.RoundBar(-0.12f, 0.22f, -0.70f, 0.30f, 0.05f, kFrame);
  pen.RoundBar(-0.38f, 0.12f, -0.70f, 0.30f, 0.04f, kFrame);
  // Engine block with fins.
  pen.Poly({{-0.12f, -0.24f}, {0.18f, -0.26f}, {0.28f, -0.05f}, {0.20f, 0.14f}, {-0.08f, 0.12f}}, {0.36f, 0.37f, 0.40f, 1});
  for (int i = 0; i < 4; ++i) {
    const float y = 0.08f - 0.07f * static_cast<float>(i);
    pen.RoundBar(-0.04f, y, 0.20f, y + 0.02f, 0.025f, {0.55f, 0.56f, 0.60f, 1});
  }
  pen.Circle(0.02f, -0.17f, 0.07f, {0.22f, 0.22f, 0.25f, 1});
  // Rear fender and side plate with the number.
  pen.Poly({{-0.15f, 0.30f}, {-0.60f, 0.34f}, {-1.20f, 0.42f}, {-1.25f, 0.36f}, {-0.62f, 0.24f}, {-0.18f, 0.18f}}, kPaint);
  pen.Poly({{-0.20f, 0.26f}, {-0.58f, 0.28f}, {-0.62f, 0.02f}, {-0.30f, 0.0f}}, {0.96f, 0.96f, 0.94f, 1});
  pen.RoundBar(-0.49f, 0.20f, -0.44f, 0.06f, 0.045f, {0.1f, 0.1f, 0.12f, 1});
  pen.RoundBar(-0.38f, 0.20f, -0.33f, 0.06f, 0.045f, {0.1f, 0.1f, 0.12f, 1});
  // Tank and seat.
  pen.Poly({{-0.05f, 0.30f}, {0.18f, 0.46f}, {0.46f, 0.42f}, {0.50f, 0.28f}, {0.10f, 0.20f}}, kPaint);
  pen.Poly({{0.05f, 0.40f}, {0.18f, 0.45f}, {0.40f, 0.42f}, {0.16f, 0.38f}}, {1.0f, 0.72f, 0.42f, 1});
  pen.Poly({{-0.78f, 0.36f}, {-0.05f, 0.33f}, {0.12f, 0.38f}, {0.05f, 0.42f}, {-0.70f, 0.43f}}, {0.10f, 0.10f, 0.11f, 1});
  // Front number plate, fender over the front wheel, bars.
  pen.Poly({{0.50f, 0.34f}, {0.68f, 0.58f}, {0.76f, 0.52f}, {0.62f, 0.26f}}, {0.96f, 0.96f, 0.94f, 1});
  pen.Poly({{0.74f, 0.06f}, {1.00f, 0.10f}, {1.24f, 0.03f}, {1.22f, -0.01f}, {0.96f, 0.03f}, {0.72f, 0.0f}}, kPaint);
  pen.RoundBar(0.52f, 0.30f, 0.30f, 0.74f, 0.05f, kFrame);
  pen.RoundBar(0.22f, 0.76f, 0.36f, 0.72f, 0.06f, {0.08f, 0.08f, 0.08f, 1});
  // Foot peg.
  pen.RoundBar(-0.14f, -0.16f, -0.02f, -0.16f, 0.04f, kMetal);
}

void DrawWheel(const Pen& pen, float r) {
  pen.Circle(0, 0, r, {0.08f, 0.08f, 0.09f, 1});
  for (int i = 0; i < 22; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / 22, b = a + 0.12f;
    pen.Poly({{std::cos(a) * r * 1.0f, std::sin(a) * r * 1.0f},
              {std::cos(b) * r * 1.0f, std::sin(b) * r * 1.0f},
              {std::cos(b) * r * 0.86f, std::sin(b) * r * 0.86f},
              {std::cos(a) * r * 0.86f, std::sin(a) * r * 0.86f}},
             {0.20f, 0.20f, 0.21f, 1});
  }
  pen.Circle(0, 0, r * 0.80f, {0.14f, 0.14f, 0.15f, 1});
  pen.Circle(0, 0, r * 0.74f, kMetal);
  // Rim inside, then thin spokes.
  pen.Circle(0, 0, r * 0.69f, {0.20f, 0.20f, 0.22f, 1});
  for (int i = 0; i < 12; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / 12;
    pen.RoundBar(0, 0, std::cos(a) * r * 0.70f, std::sin(a) * r * 0.70f, 0.012f, {0.80f, 0.82f, 0.86f, 1});
  }
  pen.Circle(0, 0, r * 0.16f, kMetal);
  pen.Circle(0, 0, r * 0.07f, Shade(kMetal, 0.5f));
}

void WriteBike(const std::string& out) {
  {
    Canvas c(260, 170);
    DrawBody(Pen{c, 130, 95, 100});
    c.Noise(0.04f, 77);
    c.WritePng(out + "/textures/vehicles/dirtbike_body.png");
  }
  {
    const int size = static_cast<int>(std::ceil(kWheelR * 200)) + 4;
    Canvas c(size, size);
    DrawWheel(Pen{c, size / 2.0f, size / 2.0f, 100}, kWheelR);
    c.WritePng(out + "/textures/vehicles/dirtbike_wheel.png");
  }
  {
    // Swing arm: 0.8 units, pivot bolt at the right end, axle clamp at the left.
    Canvas c(80, 18);
    Pen pen{c, 76, 9, 100};
    pen.Poly({{0, 0.06f}, {-0.72f, 0.035f}, {-0.72f, -0.035f}, {0, -0.06f}}, {0.58f, 0.60f, 0.64f, 1});
    pen.Poly({{0, 0.02f}, {-0.70f, 0.01f}, {-0.70f, -0.005f}, {0, -0.005f}}, {0.78f, 0.80f, 0.84f, 1});
    pen.Circle(0, 0, 0.05f, {0.25f, 0.25f, 0.28f, 1});
    pen.Circle(-0.70f, 0, 0.045f, {0.25f, 0.25f, 0.28f, 1});
    c.WritePng(out + "/textures/vehicles/dirtbike_swingarm.png");
  }
  {
    // Fork: two tubes, 0.84 units, the upper (pivot) end at the right.
    Canvas c(88, 20);
    Pen pen{c, 84, 10, 100};
    pen.RoundBar(0, 0.03f, -0.45f, 0.03f, 0.06f, {0.78f, 0.80f, 0.84f, 1});
    pen.RoundBar(-0.40f, 0.0f, -0.80f, 0.0f, 0.08f, {0.22f, 0.22f, 0.25f, 1});
    pen.Circle(-0.80f, 0, 0.04f, kMetal);
    c.WritePng(out + "/textures/vehicles/dirtbike_fork.png");
  }
  {
    Canvas c(24, 24);
    c.FillCircle(12, 12, 11, {0.15f, 0.15f, 0.17f, 1});
    c.FillCircle(12, 12, 8, {1.0f, 0.96f, 0.72f, 1});
    c.FillCircle(9, 9, 3, {1, 1, 1, 0.9f});
    c.WritePng(out + "/textures/vehicles/dirtbike_lamp.png");
  }
  // The same picture without the sky is the vehicle's icon (leaderboard rows).
  for (const bool icon : {false, true}) {
    Canvas c(256, 160);
    if (!icon) c.VerticalGradient({0.75f, 0.86f, 0.95f, 1}, {0.95f, 0.92f, 0.85f, 1});
    Pen pen{c, 128, 96, 64};
    auto at = [&](float x, float y) { return Pen{c, pen.P(x, y).first, pen.P(x, y).second, 64}; };
    // Rider: leaning forward over the tank.
    pen.RoundBar(-0.22f, 0.45f, 0.05f, 0.85f, 0.26f, {0.20f, 0.35f, 0.70f, 1});
    pen.Circle(0.10f, 1.08f, 0.17f, {0.95f, 0.78f, 0.62f, 1});
    pen.Poly({{-0.08f, 1.10f}, {0.10f, 1.28f}, {0.30f, 1.12f}, {0.10f, 1.14f}}, {0.85f, 0.15f, 0.12f, 1});
    pen.RoundBar(0.05f, 0.80f, 0.30f, 0.74f, 0.08f, {0.20f, 0.35f, 0.70f, 1});
    DrawBody(pen);
    Pen rear = at(-0.93f, -0.42f), front = at(0.97f, -0.42f);
    DrawWheel(rear, kWheelR);
    DrawWheel(front, kWheelR);
    pen.RoundBar(-0.12f, -0.22f, -0.93f, -0.42f, 0.08f, {0.58f, 0.60f, 0.64f, 1});
    pen.RoundBar(0.52f, 0.30f, 0.97f, -0.42f, 0.07f, {0.78f, 0.80f, 0.84f, 1});
    c.WritePng(out + (icon ? "/textures/icons/vehicles/dirtbike.png" : "/textures/vehicles/dirtbike_preview.png"));
  }
}

// ---- engine loops ----

constexpr int kRate = 22050;

// One second made of whole-hertz partials only, so the loop meets itself:
// a buzzy firing pulse with many odd harmonics (the two-stroke rasp) and
// some noise-like partials for grit.
std::vector<float> EngineLoop(int hz, float grit, uint32_t seed) {
  std::vector<float> out(static_cast<size_t>(kRate), 0.0f);
  struct Partial {
    int freq;
    float amp, phase;
  };
  std::vector<Partial> parts;
  for (int h = 1; h <= 16; ++h) parts.push_back({hz * h, (h % 2 ? 0.6f : 0.3f) / static_cast<float>(h), 0.4f * static_cast<float>(h)});
  uint32_t s = seed;
  auto rnd = [&]() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  for (int f = 300; f < 4500; f += 11) parts.push_back({f, grit * 0.02f * (0.5f + rnd()), rnd() * 2 * kPi});
  float peak = 0;
  for (int i = 0; i < kRate; ++i) {
    const float t = static_cast<float>(i) / kRate;
    float v = 0;
    for (const Partial& p : parts) v += p.amp * std::sin(2 * kPi * static_cast<float>(p.freq) * t + p.phase);
    v *= 0.7f + 0.3f * std::cos(2 * kPi * static_cast<float>(hz) * t);
    out[static_cast<size_t>(i)] = v;
    peak = std::max(peak, std::fabs(v));
  }
  for (float& v : out) v = v / peak * 0.65f;
  return out;
}

void GenerateDirtBikeArt(const std::string& out) {
  WriteBike(out);
  WriteWav(out + "/sounds/vehicles/dirtbike_idle.wav", EngineLoop(59, 0.4f, 901), 1, kRate);
  WriteWav(out + "/sounds/vehicles/dirtbike_high.wav", EngineLoop(149, 0.6f, 902), 1, kRate);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(dirtbike_art, assetgen::GenerateDirtBikeArt);
