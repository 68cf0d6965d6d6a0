// The canyon's look: its ground texture (256 x 256, v up, repeating along
// u): dusty sand on the top surface (v 0.9..1), layered red sandstone on the
// front face (v 0.1..0.9) and dark rock at the bottom (v 0..0.1).

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// A ridge line of `n` mesas across the picture: flat tops, steep sides.
std::vector<std::pair<float, float>> Mesas(float w, float h, float base, float top, int n, uint32_t seed) {
  std::vector<std::pair<float, float>> pts{{0, h}};
  uint32_t r = seed;
  auto rnd = [&r] {
    r = r * 1664525u + 1013904223u;
    return static_cast<float>(r >> 8) / static_cast<float>(1u << 24);
  };
  const float span = w / static_cast<float>(n);
  float x = 0;
  pts.emplace_back(0, base);
  for (int i = 0; i < n; ++i) {
    const float y = top + (base - top) * rnd() * 0.6f;
    const float side = span * (0.08f + 0.1f * rnd());
    const float flat = span * (0.3f + 0.3f * rnd());
    pts.emplace_back(x + side, y);
    pts.emplace_back(x + side + flat, y);
    pts.emplace_back(x + 2 * side + flat, base - (base - top) * 0.1f * rnd());
    x += span;
  }
  pts.emplace_back(w, base);
  pts.emplace_back(w, h);
  return pts;
}

// The canyon's painted backdrop (1024 x 512): a warm evening sky over three
// rows of mesas that pale with distance. It hangs behind the level as the
// camera's "sky_texture" and fills the view's upper part.
void GenerateCanyonBackdrop(const std::string& out) {
  const int W = 1024, H = 512;
  Canvas c(W, H);
  c.VerticalGradient({0.96f, 0.80f, 0.58f, 1}, {0.99f, 0.90f, 0.74f, 1});
  c.FillCircle(760, 150, 46, {1.0f, 0.95f, 0.82f, 1});
  const float w = static_cast<float>(W), h = static_cast<float>(H);
  c.FillPolygon(Mesas(w, h, 330, 190, 5, 17), {0.90f, 0.68f, 0.52f, 1});
  c.FillPolygon(Mesas(w, h, 390, 250, 4, 29), {0.82f, 0.52f, 0.36f, 1});
  c.FillPolygon(Mesas(w, h, 450, 320, 6, 43), {0.70f, 0.40f, 0.26f, 1});
  c.FillRect(0, 450, w, h - 450, {0.62f, 0.34f, 0.22f, 1});
  c.Noise(0.05f, 913);
  c.WritePng(out + "/textures/backgrounds/canyon.png");
}

// The oil pump's parts, each in its own picture with its pivot where the
// template puts it: the frame (a trestle on a skid with the gear box), the
// rocking beam with its horse head, the crank with its counterweight and
// the pitman arm between crank and beam.
void GenerateOilPump(const std::string& out) {
  const Rgba steel{0.30f, 0.30f, 0.33f, 1}, dark{0.18f, 0.18f, 0.20f, 1}, paint{0.85f, 0.62f, 0.16f, 1};
  {
    Canvas c(256, 256);  // frame: skid along the bottom, trestle apex at (150, 40)
    c.FillRect(10, 226, 236, 22, dark);
    c.FillPolygon({{110, 226}, {124, 226}, {154, 44}, {146, 44}}, steel);
    c.FillPolygon({{176, 226}, {190, 226}, {154, 44}, {146, 44}}, steel);
    c.FillRect(120, 140, 60, 8, steel);
    c.FillRect(20, 176, 52, 50, paint);  // gear box
    c.FillRect(26, 182, 40, 6, dark);
    c.FillCircle(150, 40, 9, dark);
    c.WritePng(out + "/textures/props/oilpump_frame.png");
  }
  {
    Canvas c(256, 64);  // beam: pivot at the centre, horse head on the right
    c.FillRect(8, 26, 200, 12, paint);
    c.FillPolygon({{200, 10}, {236, 14}, {248, 32}, {240, 60}, {214, 60}, {208, 40}}, paint);
    c.FillRect(236, 20, 4, 40, dark);
    c.FillCircle(128, 32, 7, dark);
    c.FillCircle(16, 32, 6, dark);
    c.WritePng(out + "/textures/props/oilpump_beam.png");
  }
  {
    Canvas c(128, 128);  // crank: turns about the centre, weight at one end
    c.FillRect(56, 20, 16, 64, steel);
    c.FillPolygon({{28, 84}, {100, 84}, {92, 118}, {36, 118}}, dark);
    c.FillCircle(64, 64, 10, paint);
    c.WritePng(out + "/textures/props/oilpump_crank.png");
  }
  {
    Canvas c(32, 128);  // pitman arm: hangs from its top end
    c.FillRect(12, 6, 8, 116, steel);
    c.FillCircle(16, 8, 6, dark);
    c.FillCircle(16, 120, 6, dark);
    c.WritePng(out + "/textures/props/oilpump_arm.png");
  }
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
  GenerateCanyonBackdrop(out);
  GenerateOilPump(out);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(CanyonArt, assetgen::GenerateCanyonArt);
