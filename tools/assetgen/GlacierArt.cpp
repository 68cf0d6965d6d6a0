// The glacier's look and its obstacles: the ground texture (256 x 256, v up,
// repeating along u: a snow crust on the top surface at v 0.9..1, blue ice
// and banded rock on the front face, dark rock at the bottom), the ice slab
// (top strip at v 0.5..1, front face below, as the pools' mesh maps it), the
// rope bridge's plank, the collapsing platform, the slalom flags, and the
// breakable props with their debris pieces.
//
// Sprites use 100 pixels per world unit unless their template says otherwise.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;

Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Rgba Shade(Rgba c, float f) { return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a}; }

const Rgba kSnow{0.96f, 0.98f, 1.0f, 1};
const Rgba kIce{0.62f, 0.82f, 0.94f, 1};
const Rgba kDeepIce{0.36f, 0.58f, 0.78f, 1};
const Rgba kRock{0.32f, 0.36f, 0.44f, 1};
const Rgba kWood{0.55f, 0.36f, 0.2f, 1};
const Rgba kRope{0.78f, 0.68f, 0.45f, 1};

void Ground(const std::string& out) {
  const int S = 256;
  Canvas c(S, S);
  auto rowOf = [&](float v) { return (1 - v) * S; };
  const float top = rowOf(0.9f), bottom = rowOf(0.1f);
  c.FillRect(0, rowOf(1), S, top - rowOf(1) + 1, kSnow);
  // Ice bands over rock; each band's edge waves with whole periods so it tiles along u.
  const Rgba bands[] = {kIce, Mix(kIce, kDeepIce, 0.5f), kDeepIce, Mix(kDeepIce, kRock, 0.5f), kRock, Shade(kRock, 0.85f)};
  const int n = 6;
  for (int b = 0; b < n; ++b) {
    const float y0 = top + (bottom - top) * static_cast<float>(b) / n;
    const float y1 = top + (bottom - top) * static_cast<float>(b + 1) / n;
    for (int x = 0; x < S; x += 2) {
      const float fx = static_cast<float>(x);
      const float wave = 4 * std::sin(fx / S * 2 * kPi * static_cast<float>(b % 3 + 1) + static_cast<float>(b) * 1.7f);
      const float ya = b == 0 ? y0 : y0 + wave;
      c.FillRect(fx, ya, 2, y1 + 5 - ya, bands[b]);
    }
  }
  c.FillRect(0, bottom, S, S - bottom, Shade(kRock, 0.6f));
  // Icicles of snow hanging over the front edge.
  for (int x = 0; x < S; x += 16) {
    const float fx = static_cast<float>(x);
    const float len = 6 + static_cast<float>((x * 7) % 11);
    c.FillPolygon({{fx, top - 1}, {fx + 16, top - 1}, {fx + 9, top + len}}, kSnow);
  }
  // Glints in the ice.
  for (int k = 0; k < 24; ++k) {
    const float x = static_cast<float>((k * 53) % S), y = top + 12 + static_cast<float>((k * 37) % 60);
    c.FillRect(x, y, 6, 1.5f, {1, 1, 1, 0.45f});
  }
  c.Noise(0.06f, 2718);
  c.WritePng(out + "/textures/terrain/glacier.png");
}

void IceSlab(const std::string& out) {
  const int S = 256;
  Canvas c(S, S);
  // Top strip: a glossy surface with streaks along the direction of travel.
  c.FillRect(0, 0, S, S / 2.0f, Mix(kIce, kSnow, 0.45f));
  for (int k = 0; k < 10; ++k) {
    const float y = 8 + static_cast<float>(k * 12);
    c.FillRect(0, y, S, 2, {1, 1, 1, 0.35f});
  }
  // Front face: clear ice deepening downwards, with cracks.
  for (int y = S / 2; y < S; y += 4) {
    const float t = static_cast<float>(y - S / 2) / (S / 2.0f);
    c.FillRect(0, static_cast<float>(y), S, 4, Mix(kIce, kDeepIce, t));
  }
  for (int k = 0; k < 7; ++k) {
    const float x = 20 + static_cast<float>(k * 36);
    c.FillPolygon({{x, S / 2.0f + 4}, {x + 3, S / 2.0f + 4}, {x + 14, S / 2.0f + 60}, {x + 11, S / 2.0f + 60}},
                  {1, 1, 1, 0.5f});
  }
  c.FillRect(0, S / 2.0f, S, 4, {1, 1, 1, 0.8f});  // the bright front edge
  c.Noise(0.04f, 1618);
  c.WritePng(out + "/textures/obstacles/ice.png");
}

void Plank(const std::string& out) {
  Canvas c(160, 40);
  c.FillRect(2, 6, 156, 30, Shade(kWood, 0.7f));
  c.FillRect(4, 8, 152, 26, kWood);
  for (int k = 0; k < 4; ++k) c.FillRect(10, 13 + static_cast<float>(k * 5), 140, 1.5f, Shade(kWood, 0.8f));  // grain
  // Rope lashings at both ends, and the hand rope's knot on top.
  for (float x : {6.0f, 142.0f}) {
    c.FillRect(x, 2, 12, 36, kRope);
    c.FillRect(x, 12, 12, 2, Shade(kRope, 0.7f));
    c.FillRect(x, 24, 12, 2, Shade(kRope, 0.7f));
  }
  c.FillRect(0, 0, 160, 4, kRope);
  c.WritePng(out + "/textures/obstacles/plank.png");
}

void Platform(const std::string& out) {
  Canvas c(128, 45);
  c.FillRect(0, 6, 128, 39, Mix(kIce, kDeepIce, 0.3f));
  c.FillRect(0, 0, 128, 9, kSnow);
  for (int x = 0; x < 128; x += 16) c.FillCircle(static_cast<float>(x) + 8, 8, 5, kSnow);
  c.FillPolygon({{40, 12}, {44, 12}, {58, 45}, {53, 45}}, Shade(kDeepIce, 0.8f));  // cracks
  c.FillPolygon({{90, 10}, {93, 10}, {80, 45}, {76, 45}}, Shade(kDeepIce, 0.8f));
  c.FillRect(0, 40, 128, 5, Shade(kDeepIce, 0.7f));
  c.WritePng(out + "/textures/obstacles/platform.png");
}

void Flags(const std::string& out) {
  Canvas pole(8, 160);
  for (int k = 0; k < 8; ++k)
    pole.FillRect(0, static_cast<float>(k * 20), 8, 20, k % 2 == 0 ? Rgba{0.95f, 0.95f, 0.95f, 1} : Rgba{0.15f, 0.15f, 0.2f, 1});
  pole.WritePng(out + "/textures/obstacles/flag_pole.png");
  for (auto [name, cloth] : {std::pair{"red", Rgba{0.86f, 0.12f, 0.12f, 1}}, std::pair{"blue", Rgba{0.12f, 0.3f, 0.85f, 1}}}) {
    Canvas a(22, 32), b(22, 30);
    a.FillRect(0, 0, 22, 32, cloth);
    a.FillRect(0, 0, 22, 3, Shade(cloth, 1.3f));
    b.FillPolygon({{0, 0}, {22, 3}, {20, 27}, {0, 30}}, Shade(cloth, 0.88f));
    a.WritePng(out + "/textures/obstacles/flag_" + name + "_1.png");
    b.WritePng(out + "/textures/obstacles/flag_" + name + "_2.png");
  }
}

void Props(const std::string& out) {
  const Rgba orange{0.93f, 0.5f, 0.1f, 1};
  {  // a pumpkin 0.7 x 0.64 with a frosted top, its foot at the bottom of the picture
    Canvas c(70, 64);
    c.FillCircle(35, 36, 27, Shade(orange, 0.8f));
    c.FillCircle(22, 38, 20, orange);
    c.FillCircle(48, 38, 20, orange);
    c.FillCircle(35, 36, 18, Shade(orange, 1.1f));
    c.FillRect(32, 2, 6, 12, {0.3f, 0.45f, 0.15f, 1});
    c.FillPolygon({{14, 20}, {56, 20}, {48, 14}, {22, 14}}, {1, 1, 1, 0.7f});
    c.WritePng(out + "/textures/props/pumpkin.png");
    Canvas p(20, 16);
    p.FillPolygon({{0, 10}, {8, 0}, {20, 4}, {16, 16}, {3, 15}}, orange);
    p.FillPolygon({{8, 0}, {20, 4}, {16, 6}}, {1, 0.85f, 0.5f, 1});
    p.WritePng(out + "/textures/props/pumpkin_piece.png");
  }
  {  // a shaggy mountain cow 1.4 x 1.0
    Canvas c(140, 100);
    const Rgba fur{0.45f, 0.3f, 0.2f, 1}, dark = Shade(fur, 0.65f);
    for (float x : {30.0f, 48.0f, 92.0f, 110.0f}) c.FillRect(x, 66, 10, 34, dark);  // legs
    c.FillPolygon({{18, 34}, {112, 30}, {122, 52}, {116, 76}, {20, 78}, {10, 56}}, fur);
    for (int k = 0; k < 12; ++k) {  // the shaggy fringe
      const float x = 16 + static_cast<float>(k * 8);
      c.FillPolygon({{x, 70}, {x + 8, 70}, {x + 4, 84}}, dark);
    }
    c.FillPolygon({{108, 28}, {134, 30}, {138, 52}, {120, 58}, {106, 46}}, dark);  // head
    c.FillPolygon({{112, 28}, {104, 12}, {110, 14}, {118, 28}}, {0.92f, 0.88f, 0.75f, 1});  // horns
    c.FillPolygon({{126, 28}, {134, 12}, {130, 10}, {122, 28}}, {0.92f, 0.88f, 0.75f, 1});
    c.FillCircle(128, 38, 2.5f, {0.05f, 0.05f, 0.05f, 1});
    c.FillPolygon({{22, 34}, {110, 30}, {104, 38}, {30, 40}}, {1, 1, 1, 0.6f});  // snow on its back
    c.WritePng(out + "/textures/props/cow.png");
    Canvas p(30, 22);
    p.FillPolygon({{0, 8}, {12, 0}, {30, 6}, {26, 22}, {4, 20}}, fur);
    p.WritePng(out + "/textures/props/cow_piece.png");
  }
  {  // a red fuel barrel 0.56 x 0.8 that bursts
    Canvas c(56, 80);
    const Rgba red{0.78f, 0.14f, 0.1f, 1};
    c.FillRect(2, 2, 52, 78, Shade(red, 0.7f));
    c.FillRect(6, 2, 44, 78, red);
    c.FillRect(2, 20, 52, 4, {0.25f, 0.25f, 0.28f, 1});
    c.FillRect(2, 56, 52, 4, {0.25f, 0.25f, 0.28f, 1});
    c.FillPolygon({{28, 30}, {40, 50}, {16, 50}}, {1, 0.85f, 0.1f, 1});
    c.FillRect(6, 0, 44, 4, {1, 1, 1, 0.8f});
    c.WritePng(out + "/textures/props/barrel.png");
    Canvas s(12, 36);
    s.FillRect(0, 0, 12, 36, red);
    s.FillRect(0, 8, 12, 3, {0.25f, 0.25f, 0.28f, 1});
    s.WritePng(out + "/textures/props/barrel_stave.png");
  }
  {  // a snowman 1.2 x 1.35 with a scarf and a carrot nose
    Canvas c(120, 135);
    c.FillCircle(60, 100, 34, Shade(kSnow, 0.93f));
    c.FillCircle(60, 56, 25, kSnow);
    c.FillCircle(60, 24, 18, kSnow);
    c.FillRect(40, 38, 40, 8, {0.8f, 0.1f, 0.15f, 1});
    c.FillRect(64, 40, 8, 26, {0.8f, 0.1f, 0.15f, 1});
    c.FillPolygon({{62, 24}, {86, 28}, {62, 30}}, {0.95f, 0.5f, 0.1f, 1});
    for (float x : {54.0f, 66.0f}) c.FillCircle(x, 18, 2.5f, {0.1f, 0.1f, 0.1f, 1});
    for (float y : {56.0f, 70.0f, 92.0f}) c.FillCircle(60, y, 3, {0.1f, 0.1f, 0.1f, 1});
    c.FillRect(42, 2, 36, 6, {0.12f, 0.12f, 0.15f, 1});
    c.WritePng(out + "/textures/props/snowman.png");
    Canvas p(20, 20);
    p.FillCircle(10, 10, 9.5f, kSnow);
    p.FillCircle(7, 7, 4, {1, 1, 1, 1});
    p.WritePng(out + "/textures/props/snow_chunk.png");
  }
}

void GenerateGlacierArt(const std::string& out) {
  Ground(out);
  IceSlab(out);
  Plank(out);
  Platform(out);
  Flags(out);
  Props(out);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(GlacierArt, assetgen::GenerateGlacierArt);
