// Pictures and sounds of the wheeled vehicles, their driver and the ground:
// bodies drawn from the chassis outlines of the vehicle templates, wheels,
// suspension parts, the driver's body parts and hats, headlight glow, the
// garage previews, the terrain and dock textures, engine loops (idle and
// high revolutions, seamless) and the head-smash sound.
//
// Sprites use 100 pixels per world unit unless noted; the templates name
// the same sizes and pivots.

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;
using Points = std::vector<std::pair<float, float>>;

Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Rgba Shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }



// ---- the vehicles (outlines and wheels as in their templates) ----

struct VehicleLook {
  const char* id;
  Points outline;                         // chassis collider, vehicle units
  float rearX, rearY, rearR, frontX, frontY, frontR;
  Rgba paint, trim, rim;
  int stripes;                            // decoration
  int engineIdleHz, engineHighHz;         // firing frequency of the loops
  float engineGrit;                       // share of noisy harmonics
  float lampX, lampY;                     // the lamp at the nose (the templates' chassis/lamp)
};

const std::vector<VehicleLook>& Looks() {
  static const std::vector<VehicleLook> looks = {
      {"rover",
       {{-0.45f, -0.30f}, {0.45f, -0.30f}, {0.50f, 0.12f}, {1.30f, 0.12f}, {1.38f, 0.30f}, {1.20f, 0.40f},
        {-1.25f, 0.40f}, {-1.35f, 0.25f}, {-1.30f, 0.12f}, {-0.50f, 0.12f}},
       -0.95f, -0.45f, 0.40f, 0.95f, -0.45f, 0.40f,
       {0.42f, 0.55f, 0.22f, 1}, {0.85f, 0.78f, 0.45f, 1}, {0.80f, 0.80f, 0.75f, 1}, 1, 31, 67, 0.35f, 1.33f, 0.30f},
      {"sprinter",
       {{-0.55f, -0.25f}, {0.60f, -0.25f}, {0.65f, 0.0f}, {1.45f, 0.02f}, {1.55f, 0.15f}, {1.0f, 0.28f},
        {-1.2f, 0.30f}, {-1.45f, 0.20f}, {-1.45f, 0.08f}, {-0.60f, 0.08f}},
       -1.05f, -0.40f, 0.36f, 1.05f, -0.44f, 0.32f,
       {0.82f, 0.12f, 0.10f, 1}, {0.98f, 0.95f, 0.92f, 1}, {0.75f, 0.75f, 0.80f, 1}, 2, 44, 97, 0.25f, 1.50f, 0.15f},
      {"hauler",
       {{-0.60f, -0.35f}, {0.60f, -0.35f}, {0.66f, 0.12f}, {1.75f, 0.12f}, {1.80f, 0.45f}, {1.30f, 0.55f},
        {-1.70f, 0.55f}, {-1.80f, 0.35f}, {-1.78f, 0.12f}, {-0.66f, 0.12f}},
       -1.25f, -0.55f, 0.52f, 1.25f, -0.55f, 0.52f,
       {0.93f, 0.58f, 0.10f, 1}, {0.25f, 0.22f, 0.20f, 1}, {0.55f, 0.55f, 0.55f, 1}, 0, 23, 53, 0.5f, 1.75f, 0.43f},
      {"crystal",
       {{-0.50f, -0.28f}, {0.50f, -0.28f}, {0.55f, 0.10f}, {1.35f, 0.10f}, {1.45f, 0.22f}, {0.90f, 0.38f},
        {-1.10f, 0.40f}, {-1.40f, 0.28f}, {-1.36f, 0.10f}, {-0.55f, 0.10f}},
       -1.0f, -0.42f, 0.38f, 1.0f, -0.42f, 0.38f,
       {0.28f, 0.72f, 0.86f, 1}, {0.62f, 0.35f, 0.85f, 1}, {0.90f, 0.95f, 1.0f, 1}, 3, 37, 83, 0.2f, 1.40f, 0.22f},
      {"prototype",
       {{-0.50f, -0.30f}, {0.55f, -0.30f}, {0.62f, -0.15f}, {1.50f, -0.15f}, {1.55f, 0.05f}, {0.90f, 0.30f},
        {-1.20f, 0.42f}, {-1.55f, 0.30f}, {-1.52f, 0.18f}, {-0.56f, 0.18f}},
       -1.05f, -0.44f, 0.46f, 1.10f, -0.60f, 0.30f,
       {0.20f, 0.22f, 0.26f, 1}, {0.95f, 0.85f, 0.15f, 1}, {0.95f, 0.85f, 0.15f, 1}, 1, 53, 113, 0.3f, 1.50f, 0.05f},
  };
  return looks;
}

// Body frame shared by every vehicle: x -1.8..1.8, y -0.6..0.8 (360 x 140 px),
// pivot at the chassis origin (0.5, 0.6 / 1.4).
constexpr int kBodyW = 360, kBodyH = 140;
constexpr float kBodyOx = 180, kBodyOy = 80;

void DrawBody(const Pen& pen, const VehicleLook& v) {
  Rgba dark = Shade(v.paint, 0.55f);
  // Outline first (slightly larger), then the paint.
  Points grown;
  float cx = 0, cy = 0;
  for (auto& p : v.outline) {
    cx += p.first;
    cy += p.second;
  }
  cx /= static_cast<float>(v.outline.size());
  cy /= static_cast<float>(v.outline.size());
  for (auto& [x, y] : v.outline) {
    float dx = x - cx, dy = y - cy, l = std::sqrt(dx * dx + dy * dy);
    grown.emplace_back(x + dx / l * 0.025f, y + dy / l * 0.025f);
  }
  pen.Poly(grown, Shade(v.paint, 0.3f));
  pen.Poly(v.outline, v.paint);
  // Lower shadow band and a highlight along the top.
  float top = -1e9f, bottom = 1e9f, left = 1e9f, right = -1e9f;
  for (auto& [x, y] : v.outline) {
    top = std::max(top, y);
    bottom = std::min(bottom, y);
    left = std::min(left, x);
    right = std::max(right, x);
  }
  pen.Poly({{-0.45f, bottom + 0.02f}, {0.45f, bottom + 0.02f}, {0.47f, bottom + 0.12f}, {-0.47f, bottom + 0.12f}}, dark);
  pen.Poly({{left + 0.15f, top - 0.02f}, {right - 0.3f, top - 0.02f}, {right - 0.32f, top - 0.07f}, {left + 0.17f, top - 0.07f}},
           Mix(v.paint, {1, 1, 1, 1}, 0.35f));
  // Stripes along the side.
  for (int s = 0; s < v.stripes; ++s) {
    float y = top - 0.14f - 0.07f * static_cast<float>(s);
    pen.Poly({{left + 0.25f, y}, {right - 0.25f, y}, {right - 0.27f, y - 0.035f}, {left + 0.27f, y - 0.035f}}, v.trim);
  }
  // The exhaust at the tail (the lamp at the nose is a part of its own, it shatters).
  pen.Bar(left - 0.02f, top - 0.28f, left + 0.25f, top - 0.28f, 0.06f, {0.3f, 0.3f, 0.32f, 1});
  pen.Circle(left - 0.02f, top - 0.28f, 0.04f, {0.15f, 0.15f, 0.15f, 1});
  // Bolts.
  for (float x = left + 0.3f; x < right - 0.3f; x += 0.4f) pen.Circle(x, bottom + 0.25f, 0.018f, Shade(v.paint, 0.4f));
  // Seat back and steering column above the deck.
  pen.Bar(-0.52f, top, -0.60f, top + 0.35f, 0.08f, {0.22f, 0.18f, 0.16f, 1});
  pen.Bar(0.25f, top, 0.10f, top + 0.22f, 0.04f, {0.2f, 0.2f, 0.22f, 1});
  pen.Bar(0.05f, top + 0.26f, 0.17f, top + 0.17f, 0.05f, {0.1f, 0.1f, 0.1f, 1});
}

// The lamp at the nose, centred on (0, 0): a chrome ring round a warm lens
// with a glint. Its own picture on every wheeled vehicle (it shatters).
void DrawLamp(const Pen& pen) {
  pen.Circle(0, 0, 0.085f, {0.16f, 0.16f, 0.18f, 1});
  pen.Circle(0, 0, 0.072f, {0.78f, 0.79f, 0.82f, 1});
  pen.Circle(0, 0, 0.058f, {1.0f, 0.95f, 0.70f, 1});
  pen.Circle(0.012f, -0.01f, 0.035f, {1.0f, 0.99f, 0.88f, 1});
  pen.Circle(-0.022f, 0.024f, 0.016f, {1, 1, 1, 0.95f});
}

// Where the stack stands on the hauler's chassis (its template's chassis/exhaust_stack).
constexpr float kHaulerStackX = -1.45f, kHaulerStackY = 0.5f;

// The hauler's exhaust stack, rising 0.6 from its foot at (0, 0): a pipe
// with a clamp and a rain cap. It rattles on the chassis.
void DrawStack(const Pen& pen) {
  const Rgba chrome{0.72f, 0.73f, 0.76f, 1}, dark{0.30f, 0.30f, 0.33f, 1};
  pen.Bar(0, 0, 0, 0.52f, 0.075f, dark);
  pen.Bar(0, 0.02f, 0, 0.52f, 0.05f, chrome);
  pen.Bar(-0.012f, 0.04f, -0.012f, 0.5f, 0.012f, {0.92f, 0.93f, 0.95f, 1});
  pen.Bar(-0.06f, 0.12f, 0.06f, 0.12f, 0.035f, dark);  // clamp
  pen.Poly({{-0.05f, 0.53f}, {0.07f, 0.58f}, {0.07f, 0.6f}, {-0.05f, 0.56f}}, dark);  // rain cap, hinged at the back
}

void DrawWheel(const Pen& pen, float r, Rgba rim) {
  pen.Circle(0, 0, r, {0.09f, 0.09f, 0.10f, 1});
  // Tread blocks round the edge.
  for (int i = 0; i < 16; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 16, b = a + 0.2f;
    pen.Poly({{std::cos(a) * r, std::sin(a) * r},
              {std::cos(b) * r, std::sin(b) * r},
              {std::cos(b) * r * 0.9f, std::sin(b) * r * 0.9f},
              {std::cos(a) * r * 0.9f, std::sin(a) * r * 0.9f}},
             {0.18f, 0.18f, 0.19f, 1});
  }
  pen.Circle(0, 0, r * 0.58f, Shade(rim, 0.6f));
  pen.Circle(0, 0, r * 0.52f, rim);
  // Five spokes so that turning shows.
  for (int i = 0; i < 5; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / 5;
    pen.Bar(0, 0, std::cos(a) * r * 0.5f, std::sin(a) * r * 0.5f, r * 0.1f, Shade(rim, 0.5f));
  }
  pen.Circle(0, 0, r * 0.14f, Shade(rim, 0.4f));
}

void WriteWheel(const std::string& out, const VehicleLook& v, const char* which, float r) {
  int size = static_cast<int>(std::ceil(r * 200)) + 4;
  Canvas c(size, size);
  Pen pen{c, static_cast<float>(size) / 2, static_cast<float>(size) / 2, 100};
  DrawWheel(pen, r, v.rim);
  c.WritePng(out + "/textures/vehicles/" + v.id + "_" + which + "_wheel.png");
}

// ---- the driver ----

const Rgba kSkin{0.96f, 0.78f, 0.62f, 1}, kShirt{0.20f, 0.35f, 0.70f, 1}, kTrousers{0.25f, 0.22f, 0.30f, 1};

void DrawTorso(const Pen& pen) {
  pen.Poly({{-0.14f, -0.23f}, {0.14f, -0.23f}, {0.15f, 0.18f}, {0.08f, 0.23f}, {-0.08f, 0.23f}, {-0.15f, 0.18f}}, kShirt);
  pen.Poly({{-0.14f, -0.23f}, {0.14f, -0.23f}, {0.14f, -0.16f}, {-0.14f, -0.16f}}, {0.3f, 0.2f, 0.1f, 1});  // belt
  pen.Bar(0.0f, 0.2f, 0.0f, -0.15f, 0.03f, Shade(kShirt, 0.7f));
}

void DrawHead(const Pen& pen) {
  pen.Circle(0, 0, 0.17f, Shade(kSkin, 0.8f));
  pen.Circle(0, 0, 0.16f, kSkin);
  pen.Circle(0.07f, 0.04f, 0.035f, {1, 1, 1, 1});
  pen.Circle(0.08f, 0.04f, 0.018f, {0.1f, 0.1f, 0.1f, 1});
  pen.Circle(-0.02f, 0.05f, 0.03f, {1, 1, 1, 1});
  pen.Circle(-0.01f, 0.05f, 0.015f, {0.1f, 0.1f, 0.1f, 1});
  pen.Circle(0.15f, -0.01f, 0.03f, Shade(kSkin, 0.85f));  // nose
  pen.Bar(0.02f, -0.08f, 0.11f, -0.06f, 0.02f, {0.55f, 0.2f, 0.2f, 1});  // grin
  pen.Poly({{-0.16f, 0.02f}, {-0.1f, 0.12f}, {-0.16f, 0.1f}}, {0.35f, 0.2f, 0.1f, 1});  // sideburn
}

void DrawLimb(const Pen& pen, float length, float thickness, Rgba cloth, Rgba end) {
  pen.Bar(-length * 0.5f, 0, length * 0.5f, 0, thickness, cloth);
  pen.Circle(-length * 0.5f, 0, thickness * 0.5f, cloth);
  pen.Circle(length * 0.5f - thickness * 0.3f, 0, thickness * 0.6f, end);
}

void WriteDriver(const std::string& out) {
  {
    Canvas c(34, 50);
    DrawTorso(Pen{c, 17, 25, 100});
    c.WritePng(out + "/textures/driver/torso.png");
  }
  {
    Canvas c(40, 40);
    DrawHead(Pen{c, 20, 20, 100});
    c.WritePng(out + "/textures/driver/head.png");
  }
  {
    Canvas c(50, 16);
    DrawLimb(Pen{c, 25, 8, 100}, 0.42f, 0.09f, kShirt, kSkin);
    c.WritePng(out + "/textures/driver/arm.png");
  }
  {
    Canvas c(68, 18);
    DrawLimb(Pen{c, 34, 9, 100}, 0.6f, 0.12f, kTrousers, {0.15f, 0.1f, 0.08f, 1});
    c.WritePng(out + "/textures/driver/leg.png");
  }
}

// Hats: 48 x 40 px, the brim's middle at (24, 30) (where the head's hat
// position is).
void WriteHats(const std::string& out) {
  struct Hat {
    const char* name;
    void (*draw)(const Pen&);
  };
  const Hat hats[] = {
      {"cap",
       [](const Pen& p) {
         p.Poly({{-0.15f, 0}, {0.15f, 0}, {0.13f, 0.08f}, {0.05f, 0.12f}, {-0.08f, 0.12f}, {-0.14f, 0.07f}}, {0.85f, 0.15f, 0.12f, 1});
         p.Poly({{0.08f, 0.0f}, {0.23f, -0.01f}, {0.22f, 0.025f}, {0.08f, 0.03f}}, {0.6f, 0.08f, 0.06f, 1});
         p.Circle(0.0f, 0.12f, 0.02f, {1, 1, 1, 1});
       }},
      {"helmet",
       [](const Pen& p) {
         p.Poly({{-0.19f, -0.06f}, {0.17f, -0.06f}, {0.19f, 0.05f}, {0.1f, 0.15f}, {-0.08f, 0.16f}, {-0.18f, 0.07f}}, {0.95f, 0.95f, 0.92f, 1});
         p.Poly({{0.05f, -0.04f}, {0.2f, -0.04f}, {0.19f, 0.05f}, {0.07f, 0.05f}}, {0.2f, 0.45f, 0.7f, 0.85f});
         p.Bar(-0.17f, 0.04f, 0.1f, 0.13f, 0.03f, {0.9f, 0.2f, 0.15f, 1});
       }},
      {"tophat",
       [](const Pen& p) {
         p.Poly({{-0.2f, -0.01f}, {0.2f, -0.01f}, {0.2f, 0.03f}, {-0.2f, 0.03f}}, {0.1f, 0.1f, 0.12f, 1});
         p.Poly({{-0.12f, 0.03f}, {0.12f, 0.03f}, {0.11f, 0.26f}, {-0.11f, 0.26f}}, {0.12f, 0.12f, 0.14f, 1});
         p.Poly({{-0.12f, 0.05f}, {0.12f, 0.05f}, {0.12f, 0.09f}, {-0.12f, 0.09f}}, {0.7f, 0.15f, 0.2f, 1});
       }},
      {"beanie",
       [](const Pen& p) {
         p.Poly({{-0.17f, -0.01f}, {0.17f, -0.01f}, {0.15f, 0.09f}, {0.06f, 0.15f}, {-0.06f, 0.15f}, {-0.15f, 0.09f}}, {0.2f, 0.6f, 0.35f, 1});
         p.Poly({{-0.17f, -0.01f}, {0.17f, -0.01f}, {0.17f, 0.04f}, {-0.17f, 0.04f}}, {0.15f, 0.45f, 0.25f, 1});
         p.Circle(0, 0.17f, 0.04f, {0.95f, 0.9f, 0.8f, 1});
       }},
  };
  for (const Hat& h : hats) {
    Canvas c(48, 40);
    h.draw(Pen{c, 24, 30, 100});
    c.WritePng(out + std::string("/textures/driver/hat_") + h.name + ".png");
  }
}

// Suspension parts: the arm (100 x 12 px, 1 unit, drawn towards -x from its
// right end) and the coil (64 x 18 px; templates give its length by pixels per unit).
void WriteSuspension(const std::string& out) {
  {
    Canvas c(100, 12);
    c.FillRect(2, 3, 96, 6, {0.35f, 0.35f, 0.38f, 1});
    c.FillRect(2, 4, 96, 2, {0.55f, 0.55f, 0.58f, 1});
    c.FillCircle(94, 6, 5, {0.25f, 0.25f, 0.27f, 1});
    c.FillCircle(6, 6, 5, {0.25f, 0.25f, 0.27f, 1});
    c.WritePng(out + "/textures/vehicles/axle_arm.png");
  }
  {
    Canvas c(64, 18);
    c.FillRect(0, 7, 64, 4, {0.3f, 0.3f, 0.32f, 1});  // damper rod
    for (int i = 0; i < 8; ++i) {
      float x = 4.0f + 7.0f * static_cast<float>(i);
      c.FillPolygon({{x, 1}, {x + 3, 1}, {x + 6, 17}, {x + 3, 17}}, {0.85f, 0.75f, 0.2f, 1});
    }
    c.FillRect(58, 2, 6, 14, {0.2f, 0.2f, 0.22f, 1});
    c.FillRect(0, 2, 6, 14, {0.2f, 0.2f, 0.22f, 1});
    c.WritePng(out + "/textures/vehicles/spring.png");
  }
  {
    // Headlight glow: a cone fading away from the lamp at its left end.
    Canvas c(160, 80);
    for (int i = 0; i < 12; ++i) {
      float t = static_cast<float>(i) / 12;
      float x1 = 160 - t * 150, half = 6 + (34 - 6) * (x1 / 160);
      c.FillPolygon({{0, 37}, {x1, 40 - half}, {x1, 40 + half}, {0, 43}}, {1.0f, 0.95f, 0.7f, 0.06f});
    }
    c.WritePng(out + "/textures/vehicles/headlight.png");
  }
  {
    // The lamp, 0.18 units across (pivot at its centre).
    Canvas c(18, 18);
    DrawLamp(Pen{c, 9, 9, 100});
    c.WritePng(out + "/textures/vehicles/lamp.png");
  }
  {
    // The exhaust stack, 0.2 x 0.64 units, pivot at its foot (0.5, 0.0625).
    Canvas c(20, 64);
    DrawStack(Pen{c, 10, 60, 100});
    c.WritePng(out + "/textures/vehicles/exhaust_stack.png");
  }
}

void WriteVehicle(const std::string& out, const VehicleLook& v) {
  {
    Canvas c(kBodyW, kBodyH);
    DrawBody(Pen{c, kBodyOx, kBodyOy, 100}, v);
    c.Noise(0.06f, static_cast<uint32_t>(v.engineIdleHz));
    c.WritePng(out + "/textures/vehicles/" + v.id + "_body.png");
  }
  WriteWheel(out, v, "rear", v.rearR);
  WriteWheel(out, v, "front", v.frontR);
  // The same picture without the sky is the vehicle's icon (leaderboard rows).
  for (const bool icon : {false, true}) {
    // Garage preview: the whole vehicle with its driver, 256 x 160.
    Canvas c(256, 160);
    if (!icon) c.VerticalGradient({0.75f, 0.86f, 0.95f, 1}, {0.95f, 0.92f, 0.85f, 1});
    Pen pen{c, 128, 100, 62};
    float top = -1e9f;
    for (auto& p : v.outline) top = std::max(top, p.second);
    Pen torso{c, pen.P(-0.3f, top + 0.32f).first, pen.P(-0.3f, top + 0.32f).second, 62};
    DrawTorso(torso);
    Pen head{c, pen.P(-0.27f, top + 0.76f).first, pen.P(-0.27f, top + 0.76f).second, 62};
    DrawHead(head);
    if (std::string(v.id) == "hauler") {
      Pen stack{c, pen.P(kHaulerStackX, kHaulerStackY).first, pen.P(kHaulerStackX, kHaulerStackY).second, 62};
      DrawStack(stack);
    }
    DrawBody(pen, v);
    Pen rear{c, pen.P(v.rearX, v.rearY).first, pen.P(v.rearX, v.rearY).second, 62};
    DrawWheel(rear, v.rearR, v.rim);
    Pen front{c, pen.P(v.frontX, v.frontY).first, pen.P(v.frontX, v.frontY).second, 62};
    DrawWheel(front, v.frontR, v.rim);
    Pen lamp{c, pen.P(v.lampX, v.lampY).first, pen.P(v.lampX, v.lampY).second, 62};
    DrawLamp(lamp);
    c.WritePng(icon ? out + "/textures/icons/vehicles/" + v.id + ".png" : out + "/textures/vehicles/" + v.id + "_preview.png");
  }
}

// ---- ground ----

// Terrain texture, 256 x 256, v up: grass on the top surface (v 0.9..1),
// a grass fringe over earth on the front face (v 0.1..0.9), rock at the
// bottom (v 0..0.1). Repeats along u.
void WriteGround(const std::string& out) {
  const int S = 256;
  Canvas c(S, S);
  auto rowOf = [&](float v) { return (1 - v) * S; };
  c.FillRect(0, rowOf(1), S, rowOf(0.9f) - rowOf(1), {0.36f, 0.62f, 0.22f, 1});
  c.FillRect(0, rowOf(0.9f), S, rowOf(0.1f) - rowOf(0.9f), {0.55f, 0.38f, 0.22f, 1});
  c.FillRect(0, rowOf(0.1f), S, S - rowOf(0.1f), {0.45f, 0.31f, 0.19f, 1});
  // Grass tufts hanging over the front edge, repeating every 32 px.
  for (int x = -16; x < S + 16; x += 16) {
    float fx = static_cast<float>(x);
    float depth = 10 + static_cast<float>((x * 7) % 13);
    c.FillPolygon({{fx, rowOf(0.9f) - 1}, {fx + 16, rowOf(0.9f) - 1}, {fx + 9, rowOf(0.9f) + depth}}, {0.30f, 0.55f, 0.18f, 1});
  }
  // Stones in the earth, placed so that the texture tiles along u.
  uint32_t s = 12345;
  auto rnd = [&]() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 40; ++i) {
    float x = rnd() * S, y = rowOf(0.8f) + rnd() * (rowOf(0.15f) - rowOf(0.8f)), r = 2 + rnd() * 5;
    Rgba stone = Mix({0.45f, 0.32f, 0.2f, 1}, {0.62f, 0.55f, 0.48f, 1}, rnd());
    for (float dx : {-static_cast<float>(S), 0.0f, static_cast<float>(S)}) c.FillCircle(x + dx, y, r, stone);
  }
  c.Noise(0.12f, 99);
  c.WritePng(out + "/textures/terrain/ground.png");

  // Dock planks: top boards (v 0.54..1), the thin front edge (0.46..0.54),
  // the underside beams (0..0.46); u advances 0.1 per point, so 10 points per repeat.
  Canvas d(256, 128);
  auto drow = [&](float v) { return (1 - v) * 128; };
  d.FillRect(0, drow(1), 256, drow(0.54f) - drow(1), {0.62f, 0.45f, 0.28f, 1});
  for (int x = 0; x < 256; x += 26) d.FillRect(static_cast<float>(x), drow(1), 2, drow(0.54f) - drow(1), {0.4f, 0.28f, 0.16f, 1});
  d.FillRect(0, drow(0.54f), 256, drow(0.46f) - drow(0.54f), {0.35f, 0.24f, 0.14f, 1});
  d.FillRect(0, drow(0.46f), 256, 128 - drow(0.46f), {0.45f, 0.32f, 0.2f, 1});
  for (int x = 10; x < 256; x += 64) d.FillRect(static_cast<float>(x), drow(0.46f), 12, 128 - drow(0.46f), {0.3f, 0.2f, 0.12f, 1});
  d.Noise(0.1f, 7);
  d.WritePng(out + "/textures/terrain/dock.png");
}

// ---- sounds ----

constexpr int kRate = 22050;

// One second of engine sound made only of whole-hertz components, so that
// its end meets its start exactly: the firing pulse at `hz` with its
// harmonics, a rumble an octave below, and noisy harmonics for grit.
std::vector<float> EngineLoop(int hz, float grit, uint32_t seed) {
  const int n = kRate;
  std::vector<float> out(static_cast<size_t>(n), 0.0f);
  struct Partial {
    int freq;
    float amp, phase;
  };
  std::vector<Partial> parts;
  for (int h = 1; h <= 12; ++h) parts.push_back({hz * h, 0.5f / static_cast<float>(h), 0.3f * static_cast<float>(h)});
  if (hz / 2 > 0) parts.push_back({hz / 2, 0.25f, 0});
  uint32_t s = seed;
  auto rnd = [&]() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  for (int f = 150; f < 3000; f += 7) parts.push_back({f, grit * 0.02f * (0.5f + rnd()), rnd() * 2 * kPi});
  float peak = 0;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float v = 0;
    for (const Partial& p : parts) v += p.amp * std::sin(2 * kPi * static_cast<float>(p.freq) * t + p.phase);
    // Each firing is a little louder at its start.
    float pulse = 0.75f + 0.25f * std::cos(2 * kPi * static_cast<float>(hz) * t);
    out[static_cast<size_t>(i)] = v * pulse;
    peak = std::max(peak, std::fabs(v * pulse));
  }
  for (float& v : out) v = v / peak * 0.7f;
  return out;
}

std::vector<float> HeadSmash() {
  const int n = kRate * 35 / 100;
  std::vector<float> out(static_cast<size_t>(n));
  uint32_t s = 4242;
  float lp = 0;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    s = s * 1664525u + 1013904223u;
    float noise = static_cast<float>(s >> 8) / 8388608.0f - 1;
    lp += (noise - lp) * 0.35f;
    float thud = std::sin(2 * kPi * (120 - 200 * t) * t) * std::exp(-t * 18);
    float crack = lp * std::exp(-t * 40);
    out[static_cast<size_t>(i)] = 0.8f * thud + 0.6f * crack;
  }
  return out;
}

void WriteSounds(const std::string& out) {
  uint32_t seed = 1;
  for (const VehicleLook& v : Looks()) {
    WriteWav(out + "/sounds/vehicles/" + v.id + "_idle.wav", EngineLoop(v.engineIdleHz, v.engineGrit, seed++), 1, kRate);
    WriteWav(out + "/sounds/vehicles/" + v.id + "_high.wav", EngineLoop(v.engineHighHz, v.engineGrit * 1.5f, seed++), 1,
             kRate);
  }
  WriteWav(out + "/sounds/head_smash.wav", HeadSmash(), 1, kRate);
}

void GenerateVehicleArt(const std::string& out) {
  for (const VehicleLook& v : Looks()) WriteVehicle(out, v);
  WriteDriver(out);
  WriteHats(out);
  WriteSuspension(out);
  WriteGround(out);
  WriteSounds(out);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(vehicle_art, assetgen::GenerateVehicleArt);
