// The game's interface, celebration and music sounds, synthesised: the
// button click, the finish crowd and fireworks, and the menu and gameplay
// music as short loops played by a few simple instruments. Music is written
// so that its end runs into its start (note tails wrap around), so the loops
// are seamless.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/AssetGen.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kFxRate = 22050;
constexpr int kMusicRate = 32000;

// Deterministic noise in -1..1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
  float next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<float>(s_) / 2147483648.0f - 1.0f;
  }
  float uniform(float lo, float hi) { return lo + (hi - lo) * (next() * 0.5f + 0.5f); }

 private:
  uint32_t s_;
};

float Hz(int midi) { return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f); }

// Attack, then exponential decay at `rate` per second.
float Env(float t, float attack, float rate) {
  if (t < 0) return 0;
  float a = attack > 0 ? std::min(1.0f, t / attack) : 1.0f;
  return a * std::exp(-rate * t);
}

void Normalize(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m <= 0) return;
  for (float& v : s) v *= peak / m;
}

// ---- effects ----

// A short, dry tick: a click of noise over a quickly fading 2 kHz body.
std::vector<float> Click() {
  const int n = kFxRate * 4 / 100;
  std::vector<float> s(static_cast<size_t>(n));
  Noise noise(7);
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kFxRate;
    float body = std::sin(2 * kPi * 2100 * t) * Env(t, 0.0005f, 160);
    float snap = noise.next() * Env(t, 0, 600);
    float tail = std::min(1.0f, (0.04f - t) / 0.008f);  // no step at the end
    s[static_cast<size_t>(i)] = (0.6f * body + 0.35f * snap) * tail;
  }
  Normalize(s, 0.7f);
  return s;
}

// A crowd: many voices of filtered noise with their own swelling, a few
// rising "woo" calls over it, swelling in and fading out.
std::vector<float> Cheering() {
  const float length = 2.6f;
  const int n = static_cast<int>(kFxRate * length);
  std::vector<float> s(static_cast<size_t>(n), 0.0f);
  Noise noise(1234);
  constexpr int kVoices = 14;
  for (int v = 0; v < kVoices; ++v) {
    float centre = noise.uniform(500, 1600);
    float wobble = noise.uniform(3, 7);
    float phaseOffset = noise.uniform(0, 6.28f);
    float start = noise.uniform(0, 0.4f);
    float swellRate = noise.uniform(0.2f, 0.6f);
    // Two-pole resonator around the voice's centre frequency.
    float r = 0.985f;
    float y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / kFxRate;
      float f = centre * (1 + 0.08f * std::sin(2 * kPi * wobble * t + phaseOffset));
      float c = 2 * r * std::cos(2 * kPi * f / kFxRate);
      float x = noise.next();
      float y = x + c * y1 - r * r * y2;
      y2 = y1;
      y1 = y;
      float swell = 0.6f + 0.4f * std::sin(2 * kPi * swellRate * t + phaseOffset);
      float gate = t < start ? 0 : std::min(1.0f, (t - start) / 0.3f);
      s[static_cast<size_t>(i)] += 0.02f * y * swell * gate;
    }
  }
  for (int call = 0; call < 5; ++call) {
    float start = noise.uniform(0.1f, 1.6f);
    float base = noise.uniform(300, 520);
    float dur = noise.uniform(0.45f, 0.8f);
    float phase = 0;
    for (int i = static_cast<int>(start * kFxRate); i < n; ++i) {
      float t = static_cast<float>(i) / kFxRate - start;
      if (t > dur) break;
      float f = base * (1 + 0.5f * t / dur) * (1 + 0.02f * std::sin(2 * kPi * 6 * t));
      phase += 2 * kPi * f / kFxRate;
      float voice = std::sin(phase) + 0.5f * std::sin(2 * phase) + 0.25f * std::sin(3 * phase);
      float env = std::sin(kPi * t / dur);
      s[static_cast<size_t>(i)] += 0.12f * voice * env * env;
    }
  }
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kFxRate;
    float fade = std::min(1.0f, t / 0.25f) * std::min(1.0f, (length - t) / 0.8f);
    s[static_cast<size_t>(i)] *= fade;
  }
  Normalize(s, 0.75f);
  return s;
}

// A burst: a low thump and a noise blast, then a shower of crackles.
std::vector<float> Fireworks() {
  const float length = 1.4f;
  const int n = static_cast<int>(kFxRate * length);
  std::vector<float> s(static_cast<size_t>(n), 0.0f);
  Noise noise(99);
  float lp = 0;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / kFxRate;
    float thump = std::sin(2 * kPi * (60 + 80 * std::exp(-30 * t)) * t) * Env(t, 0.002f, 9);
    lp += 0.25f * (noise.next() - lp);
    float blast = lp * Env(t, 0.001f, 7);
    s[static_cast<size_t>(i)] = 0.8f * thump + 0.9f * blast;
  }
  for (int k = 0; k < 70; ++k) {
    float at = noise.uniform(0.15f, 1.25f);
    float level = noise.uniform(0.15f, 0.5f) * std::exp(-1.2f * at);
    int first = static_cast<int>(at * kFxRate);
    for (int j = 0; j < kFxRate / 200 && first + j < n; ++j) {
      float t = static_cast<float>(j) / kFxRate;
      s[static_cast<size_t>(first + j)] += level * noise.next() * Env(t, 0, 900);
    }
  }
  Normalize(s, 0.8f);
  return s;
}

// ---- music ----

enum class Voice { Pluck, Pad, Bass, Lead, Kick, Snare, Hat };

struct Note {
  float beat;    // start, in beats from the loop's start
  float length;  // in beats
  int midi;      // pitch (ignored by drums)
  float level;
  Voice voice;
};

// One sample of an instrument `t` seconds into a note of `dur` seconds.
float Instrument(Voice v, float t, float dur, float f, Noise& noise) {
  float release = std::clamp((dur + 0.08f - t) / 0.08f, 0.0f, 1.0f);
  switch (v) {
    case Voice::Pluck: {
      float tone = std::sin(2 * kPi * f * t) + 0.45f * std::sin(4 * kPi * f * t) + 0.2f * std::sin(6 * kPi * f * t);
      return tone * Env(t, 0.004f, 5) * release;
    }
    case Voice::Pad: {
      float a = std::min(1.0f, t / 0.35f);
      float tone = 0;
      for (float detune : {-0.004f, 0.0f, 0.005f})
        for (int h = 1; h <= 4; ++h) tone += std::sin(2 * kPi * f * (1 + detune) * static_cast<float>(h) * t) / static_cast<float>(h * h);
      return 0.4f * tone * a * release;
    }
    case Voice::Bass: {
      float tone = std::sin(2 * kPi * f * t) + 0.3f * std::sin(4 * kPi * f * t);
      return tone * Env(t, 0.006f, 2.5f) * release;
    }
    case Voice::Lead: {
      float vib = 1 + 0.006f * std::sin(2 * kPi * 5.5f * t) * std::min(1.0f, t / 0.2f);
      float ph = 2 * kPi * f * vib * t;
      float tone = std::sin(ph) + 0.35f * std::sin(2 * ph) + 0.15f * std::sin(3 * ph);
      return tone * std::min(1.0f, t / 0.02f) * std::exp(-0.8f * t) * release;
    }
    case Voice::Kick:
      return std::sin(2 * kPi * (50 + 110 * std::exp(-35 * t)) * t) * Env(t, 0.001f, 14);
    case Voice::Snare:
      return (0.7f * noise.next() + 0.4f * std::sin(2 * kPi * 190 * t)) * Env(t, 0.001f, 22);
    case Voice::Hat: {
      // The difference of two noise samples is a crude high pass.
      float a = noise.next(), b = noise.next();
      return 0.5f * (a - b) * Env(t, 0.0005f, 60);
    }
  }
  return 0;
}

// Renders `notes` into a loop of `beats` beats; what runs past the end is
// added at the start.
std::vector<float> Render(const std::vector<Note>& notes, float bpm, float beats, float peak) {
  const float secondsPerBeat = 60.0f / bpm;
  const int n = static_cast<int>(std::lround(beats * secondsPerBeat * kMusicRate));
  std::vector<float> s(static_cast<size_t>(n), 0.0f);
  Noise noise(4242);
  for (const Note& note : notes) {
    float dur = note.length * secondsPerBeat;
    float tail = note.voice == Voice::Pad ? 0.6f : 0.5f;
    int first = static_cast<int>(std::lround(note.beat * secondsPerBeat * kMusicRate));
    int count = static_cast<int>((dur + tail) * kMusicRate);
    float f = Hz(note.midi);
    for (int j = 0; j < count; ++j) {
      float t = static_cast<float>(j) / kMusicRate;
      s[static_cast<size_t>((first + j) % n)] += note.level * Instrument(note.voice, t, dur, f, noise);
    }
  }
  Normalize(s, peak);
  return s;
}

// Chord tones as MIDI numbers, root first.
struct Chord {
  int root;
  int third;
  int fifth;
};

// Calm: a soft pad, an arpeggio and a slow bass over C, A minor, F, G.
std::vector<float> MenuMusic() {
  const std::vector<Chord> chords = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  std::vector<Note> notes;
  for (size_t bar = 0; bar < 8; ++bar) {
    const Chord& c = chords[bar % chords.size()];
    float b0 = static_cast<float>(bar) * 4;
    for (int tone : {c.root, c.third, c.fifth}) notes.push_back({b0, 4, tone, 0.25f, Voice::Pad});
    const int arp[8] = {c.root + 12, c.fifth, c.third + 12, c.fifth, c.root + 24, c.fifth, c.third + 12, c.fifth};
    for (int k = 0; k < 8; ++k) notes.push_back({b0 + 0.5f * static_cast<float>(k), 0.45f, arp[k], 0.3f, Voice::Pluck});
    notes.push_back({b0, 2, c.root - 24, 0.55f, Voice::Bass});
    notes.push_back({b0 + 2, 2, c.root - 24 + (bar % 2 ? 7 : 0), 0.45f, Voice::Bass});
  }
  return Render(notes, 92, 32, 0.6f);
}

// Driving: drums, an eighth-note bass and a short lead over A minor, F, C, G.
std::vector<float> GameplayMusic() {
  const std::vector<Chord> chords = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};
  const std::vector<std::vector<int>> phrases = {
      {0, 2, 4, 2}, {4, 5, 4, 2}, {0, 2, 4, 7}, {5, 4, 2, 0}};
  const int scale[8] = {0, 2, 3, 5, 7, 8, 10, 12};  // A natural minor, from A
  std::vector<Note> notes;
  for (size_t bar = 0; bar < 8; ++bar) {
    const Chord& c = chords[bar % chords.size()];
    float b0 = static_cast<float>(bar) * 4;
    for (int beat = 0; beat < 4; ++beat) {
      float b = b0 + static_cast<float>(beat);
      notes.push_back({b, 0.5f, 0, beat % 2 ? 0.5f : 0.9f, Voice::Kick});
      if (beat % 2) notes.push_back({b, 0.3f, 0, 0.45f, Voice::Snare});
      notes.push_back({b, 0.1f, 0, 0.25f, Voice::Hat});
      notes.push_back({b + 0.5f, 0.1f, 0, 0.18f, Voice::Hat});
    }
    for (int k = 0; k < 8; ++k)
      notes.push_back({b0 + 0.5f * static_cast<float>(k), 0.4f, c.root - 24 + (k == 6 ? 7 : 0), 0.45f, Voice::Bass});
    for (int tone : {c.root, c.third, c.fifth}) notes.push_back({b0, 4, tone, 0.12f, Voice::Pad});
    if (bar % 2 == 1 || bar >= 4) {
      const std::vector<int>& phrase = phrases[bar % phrases.size()];
      for (size_t k = 0; k < phrase.size(); ++k)
        notes.push_back({b0 + static_cast<float>(k), 0.9f, 69 + scale[phrase[k]], 0.22f, Voice::Lead});
    }
  }
  return Render(notes, 124, 32, 0.6f);
}

void GenerateGameSounds(const std::string& out) {
  WriteWav(out + "/sounds/ui/click.wav", Click(), 1, kFxRate);
  WriteWav(out + "/sounds/celebration/cheering.wav", Cheering(), 1, kFxRate);
  WriteWav(out + "/sounds/celebration/fireworks.wav", Fireworks(), 1, kFxRate);
  WriteWav(out + "/sounds/music/menu.wav", MenuMusic(), 1, kMusicRate);
  WriteWav(out + "/sounds/music/gameplay.wav", GameplayMusic(), 1, kMusicRate);
}

}  // namespace
}  // namespace assetgen

ASSETGEN_REGISTER(GameSounds, assetgen::GenerateGameSounds);
