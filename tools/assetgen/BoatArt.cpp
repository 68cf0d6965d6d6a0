// The rowing boat of the canyon's pools: the wooden hull with its rower,
// bow towards -x (1.9 x 1.36 units, the boat's origin on the waterline 0.36
// units up from the picture's bottom), and one oar (pivot at its oarlock,
// slanting down towards the bow), which the rowing animation swings.
//
// Sprites use 100 pixels per world unit.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

using Points = std::vector<std::pair<float, float>>;

Rgba Shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }


const Rgba kWood{0.58f, 0.36f, 0.19f, 1}, kPaint{0.80f, 0.22f, 0.16f, 1}, kRim{0.93f, 0.88f, 0.76f, 1};
const Rgba kJacket{0.95f, 0.62f, 0.12f, 1}, kSkin{0.96f, 0.78f, 0.62f, 1}, kHat{0.18f, 0.42f, 0.66f, 1};

// Designed with the bow at +x (drawn mirrored): hull from x -0.9 to 0.9, the
// keel 0.3 below the waterline, the gunwale 0.25 above it, the bow raised; a
// rower on the thwart faces the stern.
void DrawBoat(const Pen& p) {
  // The rower first: the hull hides his legs.
  p.Poly({{-0.2f, 0.18f}, {0.12f, 0.18f}, {0.1f, 0.58f}, {-0.16f, 0.6f}}, kJacket);
  p.Bar(-0.03f, 0.52f, 0.25f, 0.36f, 0.09f, Shade(kJacket, 0.85f));  // arm forward to the oar
  p.Circle(0.27f, 0.35f, 0.05f, kSkin);
  p.Circle(-0.03f, 0.72f, 0.13f, kSkin);
  p.Circle(0.07f, 0.73f, 0.025f, {0.1f, 0.1f, 0.1f, 1});
  p.Poly({{-0.17f, 0.76f}, {0.11f, 0.76f}, {0.08f, 0.86f}, {-0.03f, 0.9f}, {-0.15f, 0.85f}}, kHat);
  p.Circle(-0.04f, 0.92f, 0.04f, kRim);
  // Hull: dark outline, planks, paint band, rim.
  const Points hull = {{-0.9f, 0.22f}, {0.9f, 0.32f}, {0.7f, -0.12f}, {0.35f, -0.3f}, {-0.55f, -0.3f}, {-0.85f, -0.05f}};
  p.Poly({{-0.93f, 0.25f}, {0.94f, 0.35f}, {0.73f, -0.14f}, {0.36f, -0.33f}, {-0.57f, -0.33f}, {-0.88f, -0.06f}},
         Shade(kWood, 0.45f));
  p.Poly(hull, kWood);
  for (int i = 1; i < 4; ++i) {
    const float y = 0.22f - 0.12f * static_cast<float>(i);
    p.Bar(-0.86f + 0.03f * static_cast<float>(i), y, 0.85f - 0.08f * static_cast<float>(i), y + 0.08f - 0.02f * static_cast<float>(i),
          0.015f, Shade(kWood, 0.7f));
  }
  p.Poly({{-0.89f, 0.2f}, {0.89f, 0.3f}, {0.87f, 0.24f}, {-0.88f, 0.14f}}, kPaint);
  p.Bar(-0.9f, 0.23f, 0.9f, 0.33f, 0.03f, kRim);
  p.Circle(0.25f, 0.29f, 0.025f, Shade(kWood, 0.35f));  // oarlock
}

// The oar from its oarlock at (0, 0) down towards -x: loom, blade, grip.
void DrawOar(const Pen& p) {
  const float dx = -0.78f, dy = -0.63f;  // unit direction of the loom
  p.Bar(0.0f, 0.0f, dx * 0.85f, dy * 0.85f, 0.035f, Shade(kWood, 1.15f));
  p.Bar(dx * 0.78f, dy * 0.78f, dx * 1.05f, dy * 1.05f, 0.11f, kPaint);
  p.Bar(0.0f, 0.0f, -dx * 0.1f, -dy * 0.1f, 0.05f, Shade(kWood, 0.6f));
}

void GenerateBoatArt(const std::string& out) {
  {
    Canvas c(190, 136);
    Pen p{c, 95, 100, 100};
    p.sx = -1;
    DrawBoat(p);
    c.Noise(0.05f, 31);
    c.WritePng(out + "/textures/props/boat.png");  // pivot (0.5, 0.2647)
  }
  {
    Canvas c(100, 84);
    DrawOar(Pen{c, 90, 10, 100});
    c.WritePng(out + "/textures/props/boat_oar.png");  // pivot (0.9, 0.881)
  }
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(BoatArt, assetgen::GenerateBoatArt);
