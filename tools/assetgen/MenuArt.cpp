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

// A ring: the outer circle and the inner one walked backwards, joined by a
// doubled edge that the even-odd fill cancels.
void Ring(Canvas& c, float cx, float cy, float outer, float inner, Rgba color) {
  std::vector<std::pair<float, float>> p;
  const int n = 48;
  for (int i = 0; i <= n; ++i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / n;
    p.emplace_back(cx + outer * std::cos(a), cy + outer * std::sin(a));
  }
  for (int i = n; i >= 0; --i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / n;
    p.emplace_back(cx + inner * std::cos(a), cy + inner * std::sin(a));
  }
  c.FillPolygon(p, color);
}

// White rounded frame with a light top edge and a darker bottom edge, so a
// tinted button reads as raised. Sliced with a 24-pixel border.
void WriteFrame(const std::string& out) {
  Canvas c(192, 192);
  c.setScale(2);
  RoundedRect(c, 0, 0, 96, 96, 22, {0.78f, 0.78f, 0.78f, 1});
  RoundedRect(c, 0, 0, 96, 90, 22, {1, 1, 1, 1});
  RoundedRect(c, 4, 4, 88, 82, 18, {0.93f, 0.93f, 0.93f, 1});
  c.WritePng(out + "/textures/menu/frame.png");
}

// A soft shadow: nested rounded rectangles of low alpha. Sliced with 32.
void WriteShadow(const std::string& out) {
  Canvas c(192, 192);
  c.setScale(2);
  for (int i = 0; i < 10; ++i) {
    const float inset = static_cast<float>(i) * 1.6f;
    RoundedRect(c, inset, inset, 96 - 2 * inset, 96 - 2 * inset, 24 - inset * 0.5f, {0, 0, 0, 0.085f});
  }
  c.WritePng(out + "/textures/menu/shadow.png");
}

void WriteCoin(const std::string& out) {
  Canvas c(128, 128);
  c.setScale(2);
  Rgba gold{1.0f, 0.78f, 0.20f, 1};
  c.FillCircle(32, 33, 30, Shade(gold, 0.55f));
  c.FillCircle(32, 31, 29, Shade(gold, 0.8f));
  c.FillCircle(32, 31, 24, gold);
  c.FillRect(28, 17, 8, 28, Shade(gold, 0.75f));
  c.FillCircle(23, 21, 6, {1, 1, 1, 0.45f});
  c.WritePng(out + "/textures/menu/coin.png");
}

void WriteGem(const std::string& out) {
  Canvas c(128, 128);
  c.setScale(2);
  Rgba ice{0.45f, 0.85f, 1.0f, 1};
  c.FillPolygon({{14, 22}, {24, 8}, {40, 8}, {50, 22}, {32, 58}}, Shade(ice, 0.6f));
  c.FillPolygon({{16, 22}, {25, 10}, {39, 10}, {48, 22}, {32, 54}}, ice);
  c.FillPolygon({{16, 22}, {48, 22}, {32, 54}}, Shade(ice, 0.82f));
  c.FillPolygon({{25, 10}, {32, 22}, {16, 22}}, Shade(ice, 1.25f));
  c.FillPolygon({{26, 12}, {30, 12}, {22, 20}}, {1, 1, 1, 0.6f});
  c.WritePng(out + "/textures/menu/gem.png");
}

// The cup's shape in three tones (body, shaded parts, shine).
void CupShape(Canvas& c, Rgba w, Rgba shade, Rgba shine) {
  Ring(c, 12, 20, 8, 4, shade);
  Ring(c, 52, 20, 8, 4, shade);
  c.FillPolygon({{12, 8}, {52, 8}, {48, 30}, {38, 40}, {26, 40}, {16, 30}}, w);
  c.FillRect(28, 40, 8, 10, shade);
  c.FillRect(18, 50, 28, 8, w);
  c.FillRect(18, 56, 28, 2, shade);
  c.FillPolygon({{18, 12}, {24, 12}, {22, 28}}, shine);
}

// The gold and the silver cup of a level ridden to its end.
void WriteColouredCup(const std::string& out, const std::string& name, Rgba base) {
  Canvas c(128, 128);
  c.setScale(2);
  // A dark outline first, one pixel larger all round, so the cup reads on any button.
  Rgba edge = Shade(base, 0.45f);
  Ring(c, 12, 20, 9, 3, edge);
  Ring(c, 52, 20, 9, 3, edge);
  c.FillPolygon({{11, 7}, {53, 7}, {49, 31}, {39, 41}, {25, 41}, {15, 31}}, edge);
  c.FillRect(17, 49, 30, 10, edge);
  c.FillRect(27, 40, 10, 11, edge);
  CupShape(c, base, Shade(base, 0.78f), {1, 1, 1, 0.55f});
  c.WritePng(out + "/textures/menu/" + name + ".png");
}

// A white cup, drawn dark as the empty outline under a cup's fill.
void WriteCup(const std::string& out) {
  Canvas c(128, 128);
  c.setScale(2);
  Rgba w{1, 1, 1, 1}, shade{0.75f, 0.75f, 0.75f, 1};
  Ring(c, 12, 20, 8, 4, shade);
  Ring(c, 52, 20, 8, 4, shade);
  c.FillPolygon({{12, 8}, {52, 8}, {48, 30}, {38, 40}, {26, 40}, {16, 30}}, w);
  c.FillRect(28, 40, 8, 10, shade);
  c.FillRect(18, 50, 28, 8, w);
  c.FillPolygon({{18, 12}, {24, 12}, {22, 28}}, {1, 1, 1, 0.5f});
  c.WritePng(out + "/textures/menu/cup.png");
}

void WriteBadge(const std::string& out) {
  Canvas c(96, 96);
  c.setScale(3);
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

// The marker over the next level: a rounded arrow pointing down.
void WriteArrow(const std::string& out) {
  Canvas c(160, 112);
  c.setScale(4);
  c.FillPolygon({{2, 3}, {38, 3}, {20, 27}}, {0.45f, 0.28f, 0.02f, 1});
  c.FillPolygon({{4, 2}, {36, 2}, {20, 24}}, {1.0f, 0.93f, 0.55f, 1});
  c.FillPolygon({{9, 4}, {20, 4}, {16, 10}}, {1, 1, 1, 0.6f});
  c.WritePng(out + "/textures/menu/arrow.png");
}

// A white chevron pointing right, for the page buttons (mirrored for left).
void WriteChevron(const std::string& out) {
  Canvas c(80, 112);
  c.setScale(2);
  c.FillPolygon({{8, 6}, {20, 6}, {36, 28}, {20, 50}, {8, 50}, {24, 28}}, {1, 1, 1, 1});
  c.WritePng(out + "/textures/menu/chevron.png");
}

// A page dot, and the ring around the dot of the page that has the keys.
void WriteDots(const std::string& out) {
  Canvas dot(64, 64);
  dot.FillCircle(32, 32, 30, {1, 1, 1, 1});
  dot.WritePng(out + "/textures/menu/dot.png");
  Canvas ring(64, 64);
  Ring(ring, 32, 32, 31, 24, {1, 1, 1, 1});
  ring.WritePng(out + "/textures/menu/dot_ring.png");
}

// The landscape of a world behind the menu, 2304 x 960 (1.1 world steps wide): the camera crosses
// the worlds' sceneries side by side; every one but the first fades in on
// its left over the one before.
void WriteScenery(const std::string& out, const std::string& name, bool fade) {
  Canvas c(2304, 960);
  if (name == "forest") {
    c.VerticalGradient({0.32f, 0.55f, 0.52f, 1}, {0.12f, 0.24f, 0.19f, 1});
    c.FillCircle(1650, 230, 110, {1.0f, 0.88f, 0.6f, 0.18f});
    c.FillCircle(1650, 230, 74, {1.0f, 0.92f, 0.7f, 0.45f});
    Hills(c, 560, 90, 0.0035f, 0.5f, {0.17f, 0.33f, 0.27f, 1});
    Hills(c, 660, 70, 0.0055f, 2.0f, {0.12f, 0.25f, 0.19f, 1});
    for (int i = 0; i < 40; ++i)
      Tree(c, 20.0f + static_cast<float>(i) * 58.0f, 760 + 24 * std::sin(static_cast<float>(i) * 0.9f),
           150 + 40 * std::sin(static_cast<float>(i) * 1.7f), {0.08f, 0.18f, 0.13f, 1});
    Hills(c, 850, 30, 0.009f, 1.0f, {0.06f, 0.12f, 0.09f, 1});
  } else if (name == "canyon") {
    c.VerticalGradient({0.96f, 0.70f, 0.45f, 1}, {0.62f, 0.32f, 0.20f, 1});
    c.FillCircle(700, 220, 90, {1.0f, 0.95f, 0.75f, 0.35f});
    c.FillPolygon({{0, 960}, {60, 420}, {420, 380}, {520, 960}}, {0.66f, 0.33f, 0.20f, 1});
    c.FillPolygon({{900, 960}, {980, 330}, {1420, 350}, {1500, 960}}, {0.60f, 0.29f, 0.18f, 1});
    c.FillPolygon({{1800, 960}, {1860, 460}, {2240, 430}, {2304, 960}}, {0.64f, 0.31f, 0.19f, 1});
    Hills(c, 700, 60, 0.004f, 0.2f, {0.50f, 0.24f, 0.15f, 1});
    Hills(c, 840, 30, 0.008f, 1.2f, {0.38f, 0.18f, 0.11f, 1});
  } else {
    c.VerticalGradient({0.62f, 0.80f, 0.95f, 1}, {0.34f, 0.50f, 0.68f, 1});
    c.FillPolygon({{0, 960}, {420, 300}, {840, 960}}, {0.86f, 0.92f, 0.98f, 1});
    c.FillPolygon({{600, 960}, {1150, 180}, {1700, 960}}, {0.78f, 0.87f, 0.96f, 1});
    c.FillPolygon({{1040, 340}, {1150, 180}, {1260, 340}, {1150, 300}}, {1, 1, 1, 1});
    c.FillPolygon({{1500, 960}, {1950, 350}, {2304, 800}, {2304, 960}}, {0.82f, 0.90f, 0.97f, 1});
    Hills(c, 800, 40, 0.005f, 0.7f, {0.90f, 0.95f, 1.0f, 1});
    Hills(c, 880, 20, 0.009f, 2.1f, {0.72f, 0.82f, 0.92f, 1});
  }
  if (fade) c.FadeLeft(2304.0f * 0.1f / 1.1f);
  c.WritePng(out + "/textures/menu/scenery_" + name + ".png");
}

void GenerateMenuArt(const std::string& out) {
  WriteArrow(out);
  WriteChevron(out);
  WriteDots(out);
  WriteColouredCup(out, "cup_gold", {1.0f, 0.78f, 0.18f, 1});
  WriteColouredCup(out, "cup_silver", {0.84f, 0.86f, 0.90f, 1});
  for (const char* w : {"forest", "canyon", "glacier"}) WriteScenery(out, w, std::string(w) != "forest");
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
