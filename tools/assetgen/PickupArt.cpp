// Pictures and sounds of the things a ride picks up or passes: gold, silver
// and bronze coins, the fuel can, the checkpoint flag (waiting red,
// collected green), the finish flag and the unlock sign; the coin chime,
// the fuel-can gulp and the fuel warning beeps.
//
// Sprites use 100 pixels per world unit; the pickup templates name the same sizes.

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
constexpr int kRate = 22050;

Rgba Shade(Rgba c, float f) { return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a}; }

std::vector<std::pair<float, float>> Star(float cx, float cy, float outer, float inner) {
  std::vector<std::pair<float, float>> p;
  for (int i = 0; i < 10; ++i) {
    float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
    float rad = (i % 2 == 0) ? outer : inner;
    p.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
  }
  return p;
}

// A coin 0.7 units across: rim, face, embossed star, a highlight.
void WriteCoin(const std::string& out, const char* name, Rgba metal) {
  Canvas c(72, 72);
  c.FillCircle(36, 36, 35, Shade(metal, 0.55f));
  c.FillCircle(36, 36, 31, metal);
  c.FillCircle(36, 36, 25, Shade(metal, 0.85f));
  c.FillPolygon(Star(36, 37, 18, 8), Shade(metal, 1.2f));
  c.FillCircle(26, 24, 6, {1, 1, 1, 0.35f});
  c.WritePng(out + "/textures/pickups/coin_" + name + ".png");
}

// A red jerrycan, 0.8 x 0.9 units.
void WriteFuelCan(const std::string& out) {
  Canvas c(80, 90);
  Rgba red{0.82f, 0.12f, 0.10f, 1}, dark = Shade(red, 0.6f);
  c.FillPolygon({{8, 20}, {60, 20}, {72, 32}, {72, 88}, {8, 88}}, dark);
  c.FillPolygon({{12, 24}, {58, 24}, {68, 34}, {68, 84}, {12, 84}}, red);
  c.FillRect(20, 6, 26, 8, dark);                                     // handle
  c.FillPolygon({{60, 20}, {70, 6}, {76, 10}, {68, 26}}, {0.85f, 0.8f, 0.2f, 1});  // spout
  c.FillPolygon({{20, 36}, {60, 76}, {60, 68}, {28, 36}}, Shade(red, 1.25f));      // embossed cross
  c.FillPolygon({{60, 36}, {20, 76}, {20, 68}, {52, 36}}, Shade(red, 1.25f));
  c.WritePng(out + "/textures/pickups/fuel_can.png");
}

// A flag on a pole 3 units high; the pivot of the template is the pole's foot.
void WriteFlag(const std::string& out, const char* name, Rgba cloth) {
  Canvas c(110, 300);
  c.FillRect(8, 0, 8, 300, {0.35f, 0.3f, 0.25f, 1});
  c.FillCircle(12, 6, 7, {0.85f, 0.8f, 0.3f, 1});
  c.FillPolygon({{16, 14}, {106, 34}, {16, 90}}, cloth);
  c.FillPolygon({{16, 14}, {106, 34}, {100, 38}, {16, 24}}, Shade(cloth, 1.2f));
  c.WritePng(out + "/textures/pickups/checkpoint_" + name + ".png");
}

// The chequered finish flag, 1.2 x 2.4 units, pole included.
void WriteFinishFlag(const std::string& out) {
  Canvas c(120, 240);
  c.FillRect(6, 0, 8, 240, {0.3f, 0.3f, 0.32f, 1});
  const int cols = 6, rows = 4;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      bool dark = (x + y) % 2 == 0;
      c.FillRect(14 + static_cast<float>(x) * 17, 8 + static_cast<float>(y) * 17, 17, 17,
                 dark ? Rgba{0.08f, 0.08f, 0.08f, 1} : Rgba{0.96f, 0.96f, 0.96f, 1});
    }
  c.WritePng(out + "/textures/pickups/finish_flag.png");
}

// A round sign with an open padlock: passing it completes the level.
void WriteUnlockMark(const std::string& out) {
  Canvas c(100, 200);
  c.FillRect(46, 80, 8, 120, {0.35f, 0.3f, 0.25f, 1});
  c.FillCircle(50, 50, 46, {0.95f, 0.75f, 0.15f, 1});
  c.FillCircle(50, 50, 40, {0.2f, 0.55f, 0.25f, 1});
  c.FillRect(32, 48, 36, 26, {0.95f, 0.9f, 0.8f, 1});  // lock body
  c.FillRect(34, 24, 6, 26, {0.95f, 0.9f, 0.8f, 1});   // open shackle
  c.FillRect(34, 22, 26, 6, {0.95f, 0.9f, 0.8f, 1});
  c.FillRect(54, 22, 6, 12, {0.95f, 0.9f, 0.8f, 1});
  c.FillCircle(50, 60, 4, {0.2f, 0.2f, 0.2f, 1});
  c.WritePng(out + "/textures/pickups/unlock_mark.png");
}

// ---- sounds ----

float Env(float t, float attack, float decay) { return (t < attack ? t / attack : 1.0f) * std::exp(-t * decay); }

// Two bright bell tones a fifth apart, the second a little later.
std::vector<float> CoinChime() {
  const int n = kRate * 45 / 100;
  std::vector<float> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float a = std::sin(2 * kPi * 1318.5f * t) + 0.3f * std::sin(2 * kPi * 2637 * t);
    float t2 = t - 0.07f;
    float b = t2 > 0 ? std::sin(2 * kPi * 1975.5f * t2) + 0.3f * std::sin(2 * kPi * 3951 * t2) : 0;
    s[static_cast<size_t>(i)] = 0.35f * a * Env(t, 0.003f, 14) + (t2 > 0 ? 0.35f * b * Env(t2, 0.003f, 9) : 0);
  }
  return s;
}

// A rising, bubbling sweep: fuel poured in.
std::vector<float> FuelGulp() {
  const int n = kRate * 6 / 10;
  std::vector<float> s(static_cast<size_t>(n));
  float phase = 0;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float f = 180 + 500 * t + 60 * std::sin(2 * kPi * 18 * t);
    phase += 2 * kPi * f / kRate;
    float tone = std::sin(phase) + 0.4f * std::sin(2 * phase);
    s[static_cast<size_t>(i)] = 0.45f * tone * Env(t, 0.01f, 3.5f);
  }
  return s;
}

// Two short square-ish beeps.
std::vector<float> FuelWarning() {
  const int n = kRate * 5 / 10;
  std::vector<float> s(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kRate;
    float local = std::fmod(t, 0.25f);
    if (local > 0.14f) continue;
    float v = std::sin(2 * kPi * 880 * t);
    v = std::clamp(v * 3, -1.0f, 1.0f);
    float edge = std::min(1.0f, std::min(local, 0.14f - local) / 0.005f);
    s[static_cast<size_t>(i)] = 0.3f * v * edge;
  }
  return s;
}

void GeneratePickupArt(const std::string& out) {
  WriteCoin(out, "gold", {0.98f, 0.78f, 0.18f, 1});
  WriteCoin(out, "silver", {0.80f, 0.82f, 0.86f, 1});
  WriteCoin(out, "bronze", {0.78f, 0.48f, 0.24f, 1});
  WriteFuelCan(out);
  WriteFlag(out, "waiting", {0.85f, 0.15f, 0.12f, 1});
  WriteFlag(out, "collected", {0.20f, 0.75f, 0.25f, 1});
  WriteFinishFlag(out);
  WriteUnlockMark(out);
  WriteWav(out + "/sounds/pickups/coin.wav", CoinChime(), 1, kRate);
  WriteWav(out + "/sounds/pickups/fuel_can.wav", FuelGulp(), 1, kRate);
  WriteWav(out + "/sounds/pickups/fuel_warning.wav", FuelWarning(), 1, kRate);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(PickupArt, assetgen::GeneratePickupArt);
