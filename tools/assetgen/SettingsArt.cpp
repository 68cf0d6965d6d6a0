// Pictures of the settings panel, white so they are tinted where they are
// used: the gear of the settings button, the check mark of a done sign-in
// and of the language in use, the round knob of a switch, and a cross for
// closing a panel.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;
constexpr Rgba kWhite{1, 1, 1, 1};

// A gear: a toothed outline around a hole (the even-odd fill cancels the
// hole, walked the other way round).
void WriteGear(const std::string& out) {
  Canvas c(128, 128);
  c.setScale(2);
  const float cx = 32, cy = 32, outer = 29, root = 22, hole = 9;
  const int teeth = 8;
  std::vector<std::pair<float, float>> p;
  for (int t = 0; t < teeth; ++t) {
    const float a = 2 * kPi * static_cast<float>(t) / teeth;
    const float w = kPi / teeth;  // half a pitch
    // Root, up the flank, across the top, down the flank.
    for (auto [da, r] : {std::pair{-w, root}, std::pair{-w * 0.55f, outer}, std::pair{w * 0.05f, outer},
                         std::pair{w * 0.45f, root}})
      p.emplace_back(cx + r * std::cos(a + da), cy + r * std::sin(a + da));
  }
  p.push_back(p.front());
  const int n = 40;
  for (int i = n; i >= 0; --i) {
    const float a = 2 * kPi * static_cast<float>(i) / n;
    p.emplace_back(cx + hole * std::cos(a), cy + hole * std::sin(a));
  }
  c.FillPolygon(p, kWhite);
  c.WritePng(out + "/textures/menu/gear.png");
}

void WriteCheck(const std::string& out) {
  Canvas c(128, 128);
  c.setScale(2);
  c.FillPolygon({{8, 34}, {17, 25}, {26, 34}, {48, 10}, {57, 19}, {26, 52}}, kWhite);
  c.WritePng(out + "/textures/menu/check.png");
}

void WriteKnob(const std::string& out) {
  Canvas c(96, 96);
  c.FillCircle(48, 50, 44, {0, 0, 0, 0.3f});
  c.FillCircle(48, 46, 42, kWhite);
  c.WritePng(out + "/textures/menu/knob.png");
}

void WriteCross(const std::string& out) {
  Canvas c(96, 96);
  c.setScale(2);
  const float a = 8, b = 40, t = 5;
  c.FillPolygon({{a, a + t}, {a + t, a}, {b, b - t}, {b - t, b}}, kWhite);
  c.FillPolygon({{b - t, a}, {b, a + t}, {a + t, b}, {a, b - t}}, kWhite);
  c.WritePng(out + "/textures/menu/cross.png");
}

void GenerateSettingsArt(const std::string& out) {
  WriteGear(out);
  WriteCheck(out);
  WriteKnob(out);
  WriteCross(out);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(SettingsArt, assetgen::GenerateSettingsArt);
