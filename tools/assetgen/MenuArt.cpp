// Pictures of the menu: the rounded frame and its soft drop shadow (both
// white or black, sliced and tinted where they are used), the coin, gem,
// cup and badge icons, the menu's landscape background and one picture per
// world page. One palette: deep greens, warm orange and gold, ice blue.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {


Rgba Shade(Rgba c, float f) { return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a}; }

void RoundedRect(Canvas& c, float x, float y, float w, float h, float r, Rgba color) {
  r = std::min({r, w / 2, h / 2});
  c.FillRect(x + r, y, w - 2 * r, h, color);
  c.FillRect(x, y + r, r, h - 2 * r, color);
  c.FillRect(x + w - r, y + r, r, h - 2 * r, color);
  c.FillCircle(x + r, y + r, r, color);
  c.FillCircle(x + w - r, y + r, r, color);
  c.FillCircle(x + r, y + h - r, r, color);
  c.FillCircle(x + w - r, y + h - r, r, color);
}

// White rounded frame with a light top edge and a darker bottom edge, so a
// tinted button reads as raised. Sliced with a 24-pixel border.
void WriteFrame(const std::string& out) {
  Canvas c(96, 96);
  RoundedRect(c, 0, 0, 96, 96, 22, {0.78f, 0.78f, 0.78f, 1});
  RoundedRect(c, 0, 0, 96, 90, 22, {1, 1, 1, 1});
  RoundedRect(c, 4, 4, 88, 82, 18, {0.93f, 0.93f, 0.93f, 1});
  c.WritePng(out + "/textures/menu/frame.png");
}

// A soft shadow: nested rounded rectangles of low alpha. Sliced with 32.
void WriteShadow(const std::string& out) {
  Canvas c(96, 96);
  for (int i = 0; i < 10; ++i) {
    const float inset = static_cast<float>(i) * 1.6f;
    RoundedRect(c, inset, inset, 96 - 2 * inset, 96 - 2 * inset, 30 - inset, {0, 0, 0, 0.085f});
  }
  c.WritePng(out + "/textures/menu/shadow.png");
}

void WriteCoin(const std::string& out) {
  Canvas c(64, 64);
  Rgba gold{1.0f, 0.78f, 0.20f, 1};
  c.FillCircle(32, 33, 30, Shade(gold, 0.55f));
  c.FillCircle(32, 31, 29, Shade(gold, 0.8f));
  c.FillCircle(32, 31, 24, gold);
  c.FillRect(28, 17, 8, 28, Shade(gold, 0.75f));
  c.FillCircle(23, 21, 6, {1, 1, 1, 0.45f});
  c.WritePng(out + "/textures/menu/coin.png");
}

void WriteGem(const std::string& out) {
  Canvas c(64, 64);
  Rgba ice{0.45f, 0.85f, 1.0f, 1};
  c.FillPolygon({{14, 22}, {24, 8}, {40, 8}, {50, 22}, {32, 58}}, Shade(ice, 0.6f));
  c.FillPolygon({{16, 22}, {25, 10}, {39, 10}, {48, 22}, {32, 54}}, ice);
  c.FillPolygon({{16, 22}, {48, 22}, {32, 54}}, Shade(ice, 0.82f));
  c.FillPolygon({{25, 10}, {32, 22}, {16, 22}}, Shade(ice, 1.25f));
  c.FillPolygon({{26, 12}, {30, 12}, {22, 20}}, {1, 1, 1, 0.6f});
  c.WritePng(out + "/textures/menu/gem.png");
}

// A white cup, tinted gold or silver where it is shown.
void WriteCup(const std::string& out) {
  Canvas c(64, 64);
  Rgba w{1, 1, 1, 1}, shade{0.75f, 0.75f, 0.75f, 1};
  c.FillCircle(12, 20, 8, shade);
  c.FillCircle(52, 20, 8, shade);
  c.FillCircle(12, 20, 4, {0, 0, 0, 0});
  c.FillPolygon({{12, 8}, {52, 8}, {48, 30}, {38, 40}, {26, 40}, {16, 30}}, w);
  c.FillRect(28, 40, 8, 10, shade);
  c.FillRect(18, 50, 28, 8, w);
  c.FillPolygon({{18, 12}, {24, 12}, {22, 28}}, {1, 1, 1, 0.5f});
  c.WritePng(out + "/textures/menu/cup.png");
}

void WriteBadge(const std::string& out) {
  Canvas c(32, 32);
  c.FillCircle(16, 17, 15, {0.45f, 0.05f, 0.05f, 1});
  c.FillCircle(16, 16, 14, {0.92f, 0.22f, 0.18f, 1});
  c.FillCircle(12, 11, 4, {1, 1, 1, 0.4f});
  c.WritePng(out + "/textures/menu/badge.png");
}

// Hills as a polygon along the bottom: a sum of sines from `base`.
void Hills(Canvas& c, float base, float amp, float freq, float phase, Rgba color) {
  std::vector<std::pair<float, float>> p;
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  p.push_back({0, h});
  for (int x = 0; x <= c.width(); x += 8) {
    const float fx = static_cast<float>(x);
    p.push_back({fx, base - amp * (std::sin(fx * freq + phase) * 0.6f + std::sin(fx * freq * 2.3f + phase * 1.7f) * 0.4f)});
  }
  p.push_back({w, h});
  c.FillPolygon(p, color);
}

void Tree(Canvas& c, float x, float ground, float size, Rgba color) {
  c.FillRect(x - size * 0.06f, ground - size * 0.25f, size * 0.12f, size * 0.25f, Shade(color, 0.6f));
  c.FillPolygon({{x - size * 0.3f, ground - size * 0.2f}, {x, ground - size}, {x + size * 0.3f, ground - size * 0.2f}}, color);
}

void WriteBackground(const std::string& out) {
  Canvas c(640, 360);
  c.VerticalGradient({0.20f, 0.36f, 0.32f, 1}, {0.10f, 0.19f, 0.15f, 1});
  c.FillCircle(500, 80, 34, {1.0f, 0.86f, 0.55f, 0.25f});
  c.FillCircle(500, 80, 24, {1.0f, 0.90f, 0.65f, 0.5f});
  Hills(c, 230, 30, 0.012f, 0.5f, {0.13f, 0.25f, 0.20f, 1});
  Hills(c, 275, 22, 0.018f, 2.0f, {0.09f, 0.18f, 0.14f, 1});
  for (int i = 0; i < 18; ++i) Tree(c, 20.0f + static_cast<float>(i) * 36.0f, 300 + 6 * std::sin(static_cast<float>(i)), 46, {0.07f, 0.15f, 0.11f, 1});
  Hills(c, 325, 10, 0.03f, 1.0f, {0.05f, 0.10f, 0.08f, 1});
  c.Noise(0.04f, 7);
  c.WritePng(out + "/textures/menu/background.png");
}

// The picture on each world's page, 460 x 240.
void WriteWorld(const std::string& out, const std::string& name) {
  Canvas c(460, 240);
  if (name == "forest") {
    c.VerticalGradient({0.45f, 0.72f, 0.62f, 1}, {0.20f, 0.38f, 0.30f, 1});
    Hills(c, 150, 25, 0.02f, 0.3f, {0.16f, 0.36f, 0.24f, 1});
    for (int i = 0; i < 12; ++i) Tree(c, 15.0f + static_cast<float>(i) * 40.0f, 200, 80 + 20 * std::sin(static_cast<float>(i) * 1.7f), {0.08f, 0.25f, 0.15f, 1});
    Hills(c, 215, 8, 0.04f, 1.0f, {0.36f, 0.26f, 0.14f, 1});
  } else if (name == "canyon") {
    c.VerticalGradient({0.98f, 0.75f, 0.45f, 1}, {0.85f, 0.45f, 0.25f, 1});
    c.FillPolygon({{20, 240}, {40, 110}, {150, 100}, {170, 240}}, {0.62f, 0.28f, 0.16f, 1});
    c.FillPolygon({{250, 240}, {280, 80}, {400, 90}, {420, 240}}, {0.55f, 0.24f, 0.14f, 1});
    Hills(c, 210, 10, 0.03f, 0.2f, {0.45f, 0.20f, 0.12f, 1});
  } else {
    c.VerticalGradient({0.75f, 0.88f, 0.98f, 1}, {0.50f, 0.68f, 0.85f, 1});
    c.FillPolygon({{0, 240}, {110, 70}, {220, 240}}, {0.90f, 0.95f, 1.0f, 1});
    c.FillPolygon({{160, 240}, {300, 40}, {440, 240}}, {0.82f, 0.90f, 0.98f, 1});
    c.FillPolygon({{270, 84}, {300, 40}, {330, 84}, {300, 74}}, {1, 1, 1, 1});
    Hills(c, 220, 6, 0.03f, 0.7f, {0.95f, 0.98f, 1.0f, 1});
  }
  c.Noise(0.03f, 11);
  c.WritePng(out + "/textures/menu/world_" + name + ".png");
}

void GenerateMenuArt(const std::string& out) {
  WriteFrame(out);
  WriteShadow(out);
  WriteCoin(out);
  WriteGem(out);
  WriteCup(out);
  WriteBadge(out);
  WriteBackground(out);
  for (const char* w : {"forest", "canyon", "glacier"}) WriteWorld(out, w);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(MenuArt, assetgen::GenerateMenuArt);
