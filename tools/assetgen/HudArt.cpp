// Pictures of the ride's interface: the two on-screen pedals (a ribbed metal
// plate, the gas one with a forward chevron, the brake one with a backward
// chevron), and the coin, gem and fuel-can icons beside the counters.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

using Points = std::vector<std::pair<float, float>>;

// Scales the three colour channels and leaves alpha alone. The factors used here are below 1, so
// the result is a darker tone of the same colour, and nothing clamps a larger factor.
Rgba Shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// Two crossing rectangles leave the corners open, and four circles of radius r fill them. Keep r
// at or below half the shorter side, or a rectangle gets a negative size. At exactly half, as with
// the 9 px ribs and r 4.5, the ends become half circles.
void RoundedRect(Canvas& c, float x, float y, float w, float h, float r, Rgba col) {
  c.FillRect(x + r, y, w - 2 * r, h, col);
  c.FillRect(x, y + r, w, h - 2 * r, col);
  for (float cx : {x + r, x + w - r})
    for (float cy : {y + r, y + h - r}) c.FillCircle(cx, cy, r, col);
}

// 190 x 230 like the pedal buttons.
void Pedal(const std::string& path, bool gas) {
  Canvas c(190, 230);
  const Rgba accent = gas ? Rgba{0.36f, 0.78f, 0.32f, 1} : Rgba{0.88f, 0.30f, 0.24f, 1};
  // Three nested plates, each centred on the 190 x 230 canvas with a smaller radius, so every
  // later one leaves a rim of the one before.
  RoundedRect(c, 4, 4, 182, 222, 26, {0.05f, 0.06f, 0.08f, 0.85f});
  RoundedRect(c, 12, 12, 166, 206, 20, {0.55f, 0.58f, 0.62f, 1});
  RoundedRect(c, 18, 18, 154, 194, 16, {0.40f, 0.43f, 0.47f, 1});
  // Ribs for grip.
  for (int i = 0; i < 7; ++i) {
    // Tops run from 38 to 170, so the last rib ends at 179, inside the inner plate.
    const float y = 38 + 22.0f * static_cast<float>(i);
    RoundedRect(c, 32, y, 126, 9, 4.5f, {0.28f, 0.30f, 0.33f, 1});
    RoundedRect(c, 32, y, 126, 4, 2, {0.62f, 0.65f, 0.70f, 1});
  }
  // The chevron points the way the pedal drives.
  const float cx = 95, cy = 98, s = gas ? 1.0f : -1.0f;
  // Multiplying the x offsets by s mirrors the shape around cx: the tip lies at 125 for gas and at
  // 65 for brake.
  Points chevron{{cx - 26 * s, cy - 40}, {cx + 30 * s, cy}, {cx - 26 * s, cy + 40}, {cx - 26 * s, cy + 18}, {cx + 2 * s, cy}, {cx - 26 * s, cy - 18}};
  Points shadow;
  for (auto [x, y] : chevron) shadow.emplace_back(x + 3, y + 4);
  // The shadow goes down first, so the chevron hides all but its offset edge.
  c.FillPolygon(shadow, {0, 0, 0, 0.45f});
  c.FillPolygon(chevron, accent);
  c.WritePng(path);
}

void Coin(const std::string& path) {
  Canvas c(64, 64);
  c.FillCircle(32, 32, 30, {0.62f, 0.42f, 0.06f, 1});
  c.FillCircle(32, 32, 27, {1.0f, 0.80f, 0.20f, 1});
  c.FillCircle(32, 32, 20, {0.90f, 0.66f, 0.10f, 1});
  c.FillCircle(32, 32, 17, {1.0f, 0.84f, 0.28f, 1});
  // A star stamped in the middle.
  Points star;
  for (int i = 0; i < 10; ++i) {
    // Steps of 36 degrees starting straight up, since y grows downward; even points lie on radius
    // 13, odd ones on 6.
    const float a = -3.14159265f / 2 + 3.14159265f * static_cast<float>(i) / 5;
    const float r = i % 2 ? 6.0f : 13.0f;
    star.emplace_back(32 + r * std::cos(a), 33 + r * std::sin(a));
  }
  c.FillPolygon(star, {0.86f, 0.60f, 0.08f, 1});
  c.FillPolygon({{14, 22}, {22, 12}, {27, 15}, {18, 26}}, {1, 1, 0.9f, 0.7f});
  c.WritePng(path);
}

void Gem(const std::string& path) {
  Canvas c(64, 64);
  const Rgba base{0.88f, 0.30f, 0.78f, 1};
  c.FillPolygon({{14, 20}, {24, 8}, {40, 8}, {50, 20}, {32, 58}}, Shade(base, 0.6f));
  c.FillPolygon({{16, 20}, {25, 10}, {39, 10}, {48, 20}, {32, 54}}, base);
  // Darkens everything below y 20, so the plain base colour survives only in the upper facets.
  c.FillPolygon({{16, 20}, {48, 20}, {32, 54}}, Shade(base, 0.82f));
  c.FillPolygon({{25, 10}, {32, 20}, {39, 10}}, {1.0f, 0.72f, 0.96f, 1});
  c.FillPolygon({{24, 20}, {32, 54}, {28, 20}}, {1.0f, 0.8f, 0.98f, 0.6f});
  c.WritePng(path);
}

void FuelCan(const std::string& path) {
  Canvas c(64, 64);
  const Rgba red{0.85f, 0.18f, 0.14f, 1};
  RoundedRect(c, 10, 14, 40, 46, 6, Shade(red, 0.6f));
  RoundedRect(c, 12, 16, 36, 42, 5, red);
  c.FillPolygon({{36, 16}, {48, 4}, {54, 8}, {44, 18}}, {0.25f, 0.25f, 0.28f, 1});
  RoundedRect(c, 16, 6, 16, 8, 3, Shade(red, 0.7f));
  c.FillPolygon({{18, 24}, {42, 50}, {38, 53}, {15, 27}}, {0.98f, 0.85f, 0.3f, 1});
  c.FillPolygon({{42, 24}, {18, 50}, {15, 47}, {38, 21}}, {0.98f, 0.85f, 0.3f, 1});
  c.WritePng(path);
}

void GenerateHudArt(const std::string& out) {
  Pedal(out + "/textures/hud/pedal_gas.png", true);
  Pedal(out + "/textures/hud/pedal_brake.png", false);
  Coin(out + "/textures/hud/coin.png");
  Gem(out + "/textures/hud/gem.png");
  FuelCan(out + "/textures/hud/fuel.png");
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(hud_art, assetgen::GenerateHudArt);
