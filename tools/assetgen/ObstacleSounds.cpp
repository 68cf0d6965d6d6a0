// The obstacles' sounds, synthesised: the ice platform's crack, the slalom
// flag's snap, the pumpkin's squelch, the mountain cow's low call, the
// barrel's burst and the snowman's crunch.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kRate = 22050;

class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
  float next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<float>(s_) / 2147483648.0f - 1.0f;
  }

 private:
  uint32_t s_;
};

float Env(float t, float attack, float rate) {
  if (t < 0) return 0;
  const float a = attack > 0 ? std::min(1.0f, t / attack) : 1.0f;
  return a * std::exp(-rate * t);
}

std::vector<float> Samples(float seconds) { return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f); }

void Finish(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  const size_t fade = std::min<size_t>(s.size(), kRate / 100);  // no click at the end
  for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
  if (m > 0)
    for (float& v : s) v *= peak / m;
}

// Sharp cracks of noise, each ringing briefly high, one after another.
std::vector<float> Crack() {
  auto s = Samples(0.5f);
  Noise noise(31);
  const float at[] = {0, 0.06f, 0.11f, 0.2f};
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    float v = 0;
    for (int k = 0; k < 4; ++k) {
      const float u = t - at[k];
      v += (noise.next() * 0.8f + std::sin(2 * kPi * (1800 + 500 * k) * u) * 0.4f) * Env(u, 0.0005f, 45 + 10 * k) / (1 + k * 0.4f);
    }
    s[i] = v;
  }
  Finish(s, 0.8f);
  return s;
}

// A whip-like snap: a burst of noise and a falling chirp.
std::vector<float> Snap() {
  auto s = Samples(0.3f);
  Noise noise(57);
  float phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += 2 * kPi * (2400 * std::exp(-12 * t) + 300) / kRate;
    s[i] = noise.next() * Env(t, 0.0003f, 70) * 0.7f + std::sin(phase) * Env(t, 0.001f, 25) * 0.5f;
  }
  Finish(s, 0.75f);
  return s;
}

// A wet, low thud: a falling low sine under smeared noise.
std::vector<float> Squelch() {
  auto s = Samples(0.45f);
  Noise noise(73);
  float phase = 0, lp = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += 2 * kPi * (160 * std::exp(-6 * t) + 60) / kRate;
    lp += (noise.next() - lp) * 0.15f;
    s[i] = std::sin(phase) * Env(t, 0.002f, 9) + lp * 2.5f * Env(t, 0.004f, 14);
  }
  Finish(s, 0.85f);
  return s;
}

// A low, nasal call rising and falling, rich in harmonics.
std::vector<float> Moo() {
  auto s = Samples(1.1f);
  float phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float f = 110 + 30 * std::sin(kPi * t / 1.1f);
    phase += 2 * kPi * f / kRate;
    float v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(phase * static_cast<float>(h)) / static_cast<float>(h * h) * (h == 3 ? 2.0f : 1.0f);
    const float env = std::min(1.0f, t / 0.15f) * std::min(1.0f, (1.1f - t) / 0.3f);
    s[i] = v * env;
  }
  Finish(s, 0.7f);
  return s;
}

// A boom: a low drop with a broad noise blast, and debris rattling after.
std::vector<float> Burst() {
  auto s = Samples(0.9f);
  Noise noise(97);
  float phase = 0, lp = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += 2 * kPi * (90 * std::exp(-4 * t) + 35) / kRate;
    lp += (noise.next() - lp) * 0.3f;
    const float rattle = (std::fmod(t * 37, 1.0f) < 0.08f && t > 0.2f) ? noise.next() * 0.3f * Env(t - 0.2f, 0, 5) : 0;
    s[i] = std::sin(phase) * Env(t, 0.002f, 5) + lp * 1.6f * Env(t, 0.001f, 8) + rattle;
  }
  Finish(s, 0.9f);
  return s;
}

// Packed snow giving way: many tiny clicks of filtered noise.
std::vector<float> Crunch() {
  auto s = Samples(0.4f);
  Noise noise(113);
  float lp = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    lp += (noise.next() - lp) * 0.5f;
    const float grains = 0.5f + 0.5f * std::sin(2 * kPi * 60 * t + 3 * std::sin(2 * kPi * 23 * t));
    s[i] = lp * grains * Env(t, 0.005f, 9);
  }
  Finish(s, 0.7f);
  return s;
}

void GenerateObstacleSounds(const std::string& out) {
  WriteWav(out + "/sounds/obstacles/platform_crack.wav", Crack(), 1, kRate);
  WriteWav(out + "/sounds/obstacles/flag_snap.wav", Snap(), 1, kRate);
  WriteWav(out + "/sounds/obstacles/pumpkin_smash.wav", Squelch(), 1, kRate);
  WriteWav(out + "/sounds/obstacles/cow_moo.wav", Moo(), 1, kRate);
  WriteWav(out + "/sounds/obstacles/barrel_burst.wav", Burst(), 1, kRate);
  WriteWav(out + "/sounds/obstacles/snow_crunch.wav", Crunch(), 1, kRate);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(ObstacleSounds, assetgen::GenerateObstacleSounds);
