// Pictures of the menu's prompts and tutorial: the rating star, the
// tutorial's hole (a white square with a clear round middle, tinted dark
// where it is used) and the tutorial's arrow, pointing right with its tip
// at the middle of the right edge.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;

// A five-pointed star, white, with a soft darker rim below so it reads on
// any tint.
void WriteStar(const std::string& out) {
  Canvas c(128, 128);
  auto star = [&](float cx, float cy, float outer, float inner, Rgba color) {
    std::vector<std::pair<float, float>> p;
    for (int i = 0; i < 10; ++i) {
      const float r = i % 2 == 0 ? outer : inner;
      const float a = -kPi / 2 + kPi * static_cast<float>(i) / 5;
      p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    c.FillPolygon(p, color);
  };
  star(64, 70, 60, 25, {0.7f, 0.7f, 0.7f, 1});
  star(64, 66, 58, 24, {1, 1, 1, 1});
  c.WritePng(out + "/textures/menu/star.png");
}

// The square outline, then the circle walked backwards from the same
// angle: the even-odd fill leaves the circle clear.
void WriteHole(const std::string& out) {
  const int n = 256;
  Canvas c(n, n);
  const float h = n / 2.0f, r = h - 2;
  std::vector<std::pair<float, float>> p = {{static_cast<float>(n), h}, {static_cast<float>(n), static_cast<float>(n)},
                                            {0, static_cast<float>(n)}, {0, 0}, {static_cast<float>(n), 0},
                                            {static_cast<float>(n), h}};
  const int steps = 96;
  for (int i = 0; i <= steps; ++i) {
    const float a = -2 * kPi * static_cast<float>(i) / steps;
    p.emplace_back(h + r * std::cos(a), h + r * std::sin(a));
  }
  c.FillPolygon(p, {1, 1, 1, 1});
  c.WritePng(out + "/textures/menu/tutorial_hole.png");
}

void WriteTutorialArrow(const std::string& out) {
  Canvas c(220, 152);
  c.setScale(2);
  const std::vector<std::pair<float, float>> shape = {{4, 26}, {62, 26}, {62, 8}, {108, 38}, {62, 68}, {62, 50}, {4, 50}};
  std::vector<std::pair<float, float>> shadow;
  for (auto [x, y] : shape) shadow.emplace_back(x, y + 3);
  c.FillPolygon(shadow, {0.25f, 0.15f, 0.02f, 0.8f});
  c.FillPolygon(shape, {1.0f, 0.80f, 0.20f, 1});
  c.FillPolygon({{8, 29}, {60, 29}, {60, 36}, {8, 36}}, {1, 1, 1, 0.45f});
  c.WritePng(out + "/textures/menu/tutorial_arrow.png");
}

void GeneratePromptArt(const std::string& out) {
  WriteStar(out);
  WriteHole(out);
  WriteTutorialArrow(out);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(PromptArt, assetgen::GeneratePromptArt);
