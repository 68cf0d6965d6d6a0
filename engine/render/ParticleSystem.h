// ParticleSystem: emits, moves and draws camera-facing particle quads.
// Simulation runs in Update with game time; the particles are drawn with the
// renderer's material (default "Particles/Alpha" with a soft round texture).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine {

// A constant or a value picked between two constants per particle.
struct MinMaxCurve {
  float min = 0, max = 0;
  bool random = false;
  MinMaxCurve() = default;
  MinMaxCurve(float v) : min(v), max(v) {}  // NOLINT: reads like a number
  MinMaxCurve(float lo, float hi) : min(lo), max(hi), random(true) {}
  float constant() const { return max; }
  float Evaluate(float t01) const { return random ? min + (max - min) * t01 : max; }
};

struct MinMaxGradient {
  Color min = Color::White(), max = Color::White();
  bool random = false;
  MinMaxGradient() = default;
  MinMaxGradient(Color c) : min(c), max(c) {}  // NOLINT
  MinMaxGradient(Color lo, Color hi) : min(lo), max(hi), random(true) {}
  Color Evaluate(float t01) const { return random ? Color::Lerp(min, max, t01) : max; }
};

enum class ParticleShape { Cone = 0, Circle = 1, Box = 2, Sphere = 3 };
enum class SimulationSpace { Local = 0, World = 1 };

struct Burst {
  float time = 0;
  int minCount = 0, maxCount = 0;
};

class ParticleSystem final : public Renderer {
  ENGINE_COMPONENT(ParticleSystem)

  ParticleSystem();

  // ---- main ----
  float duration = 5.0f;
  bool loop = true;
  bool playOnAwake = true;
  MinMaxCurve startLifetime{5.0f};
  MinMaxCurve startSpeed{5.0f};
  MinMaxCurve startSize{1.0f};
  MinMaxGradient startColor;
  float startLifetimeMultiplier = 1, startSpeedMultiplier = 1, startSizeMultiplier = 1;
  float gravityModifier = 0;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  int maxParticles = 1000;
  // ---- emission ----
  bool emissionEnabled = true;
  MinMaxCurve rateOverTime{10.0f};
  float rateOverTimeMultiplier = 1;
  std::vector<Burst> bursts;
  // ---- shape (emitted along the object's +y for a cone, outward otherwise) ----
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25.0f;  // cone half angle, degrees
  float shapeRadius = 1.0f;
  Vec3 shapeBoxSize{1, 1, 1};
  // ---- colour over life: alpha fades from 1 to this ----
  float endAlpha = 1.0f;

  void Play();
  void Stop();    // stops emitting; living particles finish
  void Clear();   // removes living particles
  void Emit(int count);
  void Simulate(float dt);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emissionEnabled; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float time() const { return time_; }

  Bounds bounds() const override { return cullingBounds(); }
  void Collect(RenderQueueBuilder& out, const Camera& camera) override;
  void Reflect(Fields& f) override;
  void Start() override;
  void Update() override;

  static const std::shared_ptr<Material>& defaultMaterial();

 private:
  struct Particle {
    Vec3 position, velocity;
    float age = 0, lifetime = 1, size = 1;
    Color color;
  };
  // Values shared by a batch of new particles.
  struct SpawnShape {
    float spread = 0, radius = 1;       // cone: tangent of the half angle, radius (at least 1e-3)
    const Transform* world = nullptr;   // set when simulating in world space
  };
  void SpawnOne(const SpawnShape& k);
  // The value std::uniform_real_distribution<float>(0, 1) draws from this
  // engine (one 32-bit draw scaled by 2^-32, kept below 1), without the
  // generic machinery.
  float Random01() {
    static_assert(std::mt19937::min() == 0 && std::mt19937::max() == 0xffffffffu);
    const float r = static_cast<float>(rng_()) * 0x1p-32f;
    return r < 1.0f ? r : 0x1.fffffep-1f;
  }
  std::vector<Particle> particles_;
  std::mt19937 rng_{12345};
  bool playing_ = false;
  bool simulating_ = false;  // inside Simulate, which bounds what it emits
  float time_ = 0, emitAccumulator_ = 0;
  size_t nextBurst_ = 0;
  Bounds bounds_;
  mutable Bounds emptyBounds_;  // at the object while there are no particles

 protected:
  const Bounds& cullingBounds() const override;
};

}  // namespace engine
