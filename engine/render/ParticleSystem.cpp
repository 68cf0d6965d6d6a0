/*
 * Simulates particles on the CPU and turns them into camera-facing quads. Update passes the frame
 * time to Simulate, which ages and moves the living particles, closes the gaps left by dead ones,
 * emits new ones through Emit and SpawnOne, and then refits bounds_. Collect later reads the same
 * list and box to build the quads. Positions are in world or object space according to
 * simulationSpace, and each step that uses them has to make that distinction.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ParticleSystem)

template <>
struct FieldTraits<MinMaxCurve> : PlainCopy<MinMaxCurve> {
  // 3 or [min, max]
  static void read(MinMaxCurve& v, const Json& j, ReadContext& c) {
    if (j.is_number()) v = MinMaxCurve(j.get<float>());
    else if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) v = MinMaxCurve(j[0].get<float>(), j[1].get<float>());
    else c.fail("expected a number or [min, max]");
  }
  // The random flag decides the form, so a pair with equal ends is still written as an array and
  // reads back as random.
  static Json write(const MinMaxCurve& v, WriteContext&) { return v.random ? Json::array({v.min, v.max}) : Json(v.max); }
};

template <>
struct FieldTraits<MinMaxGradient> : PlainCopy<MinMaxGradient> {
  // a colour or {"min": colour, "max": colour}
  static void read(MinMaxGradient& v, const Json& j, ReadContext& c) {
    if (j.is_object()) {
      Color a, b;
      FieldTraits<Color>::read(a, j.at("min"), c);
      FieldTraits<Color>::read(b, j.at("max"), c);
      v = MinMaxGradient(a, b);
    } else {
      Color a;
      FieldTraits<Color>::read(a, j, c);
      v = MinMaxGradient(a);
    }
  }
  static Json write(const MinMaxGradient& v, WriteContext& w) {
    if (!v.random) return FieldTraits<Color>::write(v.max, w);
    return Json{{"min", FieldTraits<Color>::write(v.min, w)}, {"max", FieldTraits<Color>::write(v.max, w)}};
  }
};

template <>
struct FieldTraits<Burst> : PlainCopy<Burst> {
  static void read(Burst& v, const Json& j, ReadContext& c) {
    if (!j.is_object() || !j.contains("time") || !j.contains("count")) c.fail("a burst needs time and count");
    v.time = j["time"].get<float>();
    const Json& n = j["count"];
    // A pair gives a range and a single number sets both ends: 4 reads as 4 to 4, and is written
    // back as [4, 4].
    if (n.is_array() && n.size() == 2) { v.minCount = n[0].get<int>(); v.maxCount = n[1].get<int>(); }
    else v.minCount = v.maxCount = n.get<int>();
  }
  static Json write(const Burst& v, WriteContext&) {
    return Json{{"time", v.time}, {"count", Json::array({v.minCount, v.maxCount})}};
  }
};

ParticleSystem::ParticleSystem() {
  shadowCastingMode = ShadowCastingMode::Off;
  receiveShadows = false;
  setSharedMaterial(defaultMaterial());
}

const std::shared_ptr<Material>& ParticleSystem::defaultMaterial() {
  // Built on the first call and then shared, so a change to this material shows in every system
  // that still uses it.
  static std::shared_ptr<Material> m = [] {
    // A soft round dot.
    constexpr int n = 32;
    auto tex = std::make_shared<Texture2D>(n, n, TextureFormat::RGBA32, false);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Pixel centres are mapped to -1..1 around the middle of the texture: x = 0 gives 0.5 / 32
        // * 2 - 1 = -0.96875.
        float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
        float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        // The smoothstep curve flattens the fade at the centre and at the rim: a = 0.25 gives
        // 0.0625 * 2.5 = 0.156, while a = 0.5 stays 0.5.
        tex->SetPixel(x, y, {1, 1, 1, a * a * (3 - 2 * a)});
      }
    tex->setName("Default-Particle");
    auto mat = std::make_shared<Material>("Particles/Alpha");
    mat->setMainTexture(tex);
    mat->name = "Default-Particle";
    return mat;
  }();
  return m;
}

void ParticleSystem::Play() {
  // The idle mark has to go first of all, or a system that came to rest would get no Update to
  // simulate in.
  Runtime::Get().setUpdateIdle(this, false);
  if (!playing_) {
    playing_ = true;
    // A looping system resumes where Stop left it; one that does not loop starts again from time 0
    // with its first burst. A call while already playing leaves the time alone.
    if (time_ >= duration || !loop) {
      time_ = 0;
      nextBurst_ = 0;
    }
  }
}

// Update goes on simulating until the list is empty, which lets living particles finish.
void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Start() {
  if (playOnAwake) Play();
}

void ParticleSystem::Update() {
  // Stopped and empty, it rests until Play or Emit ends the idle mark.
  if (!playing_ && particles_.empty()) Runtime::Get().setUpdateIdle(this, true);
  else Simulate(Time::deltaTime());
}

void ParticleSystem::SpawnOne(const SpawnShape& k) {
  Particle p;
  // Each property takes its own draw from the generator, which has a fixed seed. Adding, removing
  // or reordering draws changes all the particles that follow.
  float speed = startSpeed.Evaluate(Random01()) * startSpeedMultiplier;
  Vec3 pos, dir;
  float ang = Random01() * 2 * kPi;
  switch (shape) {
    case ParticleShape::Cone: {
      // The square root spreads points evenly over the disc: a draw of 0.25 gives half the radius,
      // and that inner disc holds a quarter of the area.
      float r = shapeRadius * std::sqrt(Random01());
      pos = {std::cos(ang) * r, 0, std::sin(ang) * r};
      // The tilt grows with the distance from the axis. A particle at the centre goes straight up,
      // and one at the rim leans by the full angle: at 45 degrees spread is 1, so x and y parts
      // are equal there.
      dir = Vec3{pos.x * k.spread / k.radius, 1, pos.z * k.spread / k.radius}.normalized();
      break;
    }
    case ParticleShape::Circle: {
      float r = shapeRadius * std::sqrt(Random01());
      pos = {std::cos(ang) * r, std::sin(ang) * r, 0};
      dir = Vec3{std::cos(ang), std::sin(ang), 0};
      break;
    }
    case ParticleShape::Box:
      // Braced initialisers are evaluated left to right, so the three draws go to x, y and z in
      // that order.
      pos = {(Random01() - 0.5f) * shapeBoxSize.x, (Random01() - 0.5f) * shapeBoxSize.y, (Random01() - 0.5f) * shapeBoxSize.z};
      dir = {0, 1, 0};
      break;
    case ParticleShape::Sphere: {
      // An even z together with an even angle gives directions spread evenly over the sphere. The
      // max keeps rounding from handing sqrt a negative number.
      float z = Random01() * 2 - 1, t = std::sqrt(std::max(0.0f, 1 - z * z));
      dir = {std::cos(ang) * t, std::sin(ang) * t, z};
      // The cube root does for volume what the square root does for the disc: a draw of 0.125
      // gives half the radius, which encloses an eighth of the ball.
      pos = dir * (shapeRadius * std::cbrt(Random01()));
      break;
    }
  }
  // In world space the object's transform is applied once, at birth, so later movement of the
  // object does not carry the particle along.
  if (k.world) {
    p.position = k.world->TransformPoint(pos);
    p.velocity = k.world->TransformDirection(dir) * speed;
  } else {
    p.position = pos;
    p.velocity = dir * speed;
  }
  // The floor keeps the lifetime above zero, since Collect divides the age by it.
  p.lifetime = std::max(startLifetime.Evaluate(Random01()) * startLifetimeMultiplier, 1e-3f);
  p.size = startSize.Evaluate(Random01()) * startSizeMultiplier;
  p.color = startColor.Evaluate(Random01());
  particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
  // Works on a stopped system too. Beyond maxParticles the request is cut short, not queued: with
  // 990 of 1000 alive, Emit(25) adds 10.
  if (count <= 0 || static_cast<int>(particles_.size()) >= maxParticles) return;
  Runtime::Get().setUpdateIdle(this, false);
  // Until the next Simulate bounds them, particles emitted into an empty
  // system are bounded by the point at the object.
  if (particles_.empty() && !simulating_) bounds_ = Bounds(transform().position(), {});
  // What every particle of the batch shares, worked out once.
  SpawnShape k;
  if (shape == ParticleShape::Cone) {
    // The tangent grows without limit towards 90 degrees, so the angle stops at 89.
    k.spread = std::tan(std::clamp(shapeAngle, 0.0f, 89.0f) * kDeg2Rad);
    k.radius = std::max(shapeRadius, 1e-3f);
  }
  if (simulationSpace == SimulationSpace::World) k.world = &transform();
  // The check at the top guarantees that the size is below maxParticles, so this unsigned
  // subtraction cannot wrap.
  const size_t room = static_cast<size_t>(maxParticles) - particles_.size();
  const size_t n = std::min(static_cast<size_t>(count), room);
  particles_.reserve(particles_.size() + n);
  for (size_t i = 0; i < n; ++i) SpawnOne(k);
}

void ParticleSystem::Simulate(float dt) {
  // A stopped system without particles has nothing to age, emit or bound.
  if (dt <= 0 || (!playing_ && particles_.empty())) return;
  const bool world = simulationSpace == SimulationSpace::World;
  // Age and move. In world space the box around the particles is folded in
  // the same pass (the same steps, in the same order, as Bounds::Encapsulate
  // over the final list: survivors first, then the newly emitted).
  Vec3 g{0, -9.81f * gravityModifier, 0};
  // Local particles are stored in the object's space, so world-down gravity has to be turned into
  // that space first.
  if (!world && !particles_.empty()) g = transform().InverseTransformDirection(g);
  const Vec3 gdt = g * dt;
  const size_t count = particles_.size();
  Particle* ps = particles_.data();
  // Next slot for a survivor. It never passes the index being read, so the list can be compacted
  // in place and keeps its order.
  size_t out = 0;
  float maxSize = 0;
#if defined(__SSE2__)
  const __m128 half = _mm_set1_ps(0.5f);
  __m128 c = _mm_setzero_ps(), e = _mm_setzero_ps();
  // Only the first three lanes of a point count (the fourth is whatever
  // follows the position in memory).
  auto fold = [&](__m128 q) {
    // The box is kept as centre and extents, so each fold goes to minimum and maximum and back.
    const __m128 mn = _mm_min_ps(q, _mm_sub_ps(c, e));
    const __m128 mx = _mm_max_ps(q, _mm_add_ps(c, e));
    c = _mm_mul_ps(_mm_add_ps(mn, mx), half);
    e = _mm_mul_ps(_mm_sub_ps(mx, mn), half);
  };
  if (world) {
    // Velocity and age in one add, then the position: the same operations per
    // component as the plain loop below. Stores go position first: its fourth
    // lane overlaps velocity.x, which the velocity store then writes.
    static_assert(offsetof(Particle, velocity) == offsetof(Particle, position) + 3 * sizeof(float) &&
                      offsetof(Particle, age) == offsetof(Particle, velocity) + 3 * sizeof(float) &&
                      offsetof(Particle, lifetime) == offsetof(Particle, age) + sizeof(float) &&
                      offsetof(Particle, color) + sizeof(Color) == sizeof(Particle),
                  "position, velocity and age must follow each other; lifetime, size and colour end the particle");
    constexpr size_t kTail = offsetof(Particle, lifetime);  // what a move copies beyond the stores
    const __m128 stepVelocityAge = _mm_setr_ps(gdt.x, gdt.y, gdt.z, dt);
    // The zero in the fourth lane keeps the age, which sits in that lane of va, out of the
    // position sum.
    const __m128 stepPosition = _mm_setr_ps(dt, dt, dt, 0);
    auto advance = [&](Particle& src, Particle& dst) {
      // Both loads come before the stores, so src and dst may be the same particle.
      const __m128 va = _mm_add_ps(_mm_loadu_ps(&src.velocity.x), stepVelocityAge);
      const __m128 pos = _mm_add_ps(_mm_loadu_ps(&src.position.x), _mm_mul_ps(va, stepPosition));
      _mm_storeu_ps(&dst.position.x, pos);
      _mm_storeu_ps(&dst.velocity.x, va);
      return pos;
    };
    // The age a particle reaches this step, as the vector add makes it.
    auto dies = [dt](const Particle& p) { return p.age + dt >= p.lifetime; };
    size_t i = 0;
    while (i < count && dies(ps[i])) ++i;  // the oldest go first
    if (i < count) {
      // Particles that have not moved in the list are updated in place until
      // one dies; after that every survivor moves down.
      const bool shifted = i != 0;
      c = advance(ps[i], ps[0]);  // the box starts at the first particle
      if (shifted) std::memcpy(reinterpret_cast<char*>(ps) + kTail, reinterpret_cast<const char*>(ps + i) + kTail, sizeof(Particle) - kTail);
      // The box already is this point. Folding it in again matches the plain path, which also
      // encapsulates particle 0 after starting from it.
      fold(c);
      maxSize = std::max(maxSize, ps[0].size);
      out = 1;
      ++i;
      if (!shifted) {
        for (; i < count; ++i) {
          Particle& p = ps[i];
          if (dies(p)) break;
          fold(advance(p, p));
          maxSize = std::max(maxSize, p.size);
        }
        // Everything before the first death stayed in place. If particle 3 of 6 dies, out is 3;
        // the next loop tests 3 again and skips it, then moves 4 to 3 and 5 to 4.
        out = i;
      }
      for (; i < count; ++i) {
        Particle& src = ps[i];
        if (dies(src)) continue;
        Particle& dst = ps[out++];
        fold(advance(src, dst));
        std::memcpy(reinterpret_cast<char*>(&dst) + kTail, reinterpret_cast<const char*>(&src) + kTail, sizeof(Particle) - kTail);
        maxSize = std::max(maxSize, dst.size);
      }
    }
  } else
#endif
  {
    for (size_t i = 0; i < count; ++i) {
      Particle& p = ps[i];
      p.age += dt;
      if (p.age >= p.lifetime) continue;
      // Velocity is updated before position, so the move uses the new velocity. Swapping the two
      // would make this path differ from the vector one.
      p.velocity += gdt;
      p.position += p.velocity * dt;
      if (out != i) ps[out] = p;
      ++out;
    }
  }
  particles_.resize(out);
  // Particles from this index on are new in this step and are not yet in the vector path's box.
  const size_t survivors = out;
  // Emit.
  if (playing_) {
    // Tells Emit to leave bounds_ alone, as the box is fitted below once all new particles are in.
    simulating_ = true;
    float t0 = time_, t1 = time_ + dt;
    if (emissionEnabled) {
      float rate = rateOverTime.Evaluate(Random01()) * rateOverTimeMultiplier;
      // The fraction is carried over, so low rates still emit: 10 per second at 0.016 s adds 0.16
      // a step, reaches 1.12 on the seventh, emits one and keeps 0.12.
      emitAccumulator_ += rate * dt;
      int n = static_cast<int>(emitAccumulator_);
      emitAccumulator_ -= static_cast<float>(n);
      Emit(n);
      // The scan stops at the first burst later than t1, so bursts must be sorted by time. A burst
      // exactly at t1 fires now, and the index has then moved past it.
      while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= t1) {
        const Burst& b = bursts[nextBurst_++];
        if (b.time < t0) continue;
        int lo = std::min(b.minCount, b.maxCount), hi = std::max(b.minCount, b.maxCount);
        // Both ends are included: for 2 to 5 the product stays below 4, giving 2 + 0..3. The
        // factor just under 1 keeps rounding from reaching 6.
        Emit(lo + static_cast<int>(Random01() * static_cast<float>(hi - lo + 1) * 0.9999f));
      }
    }
    time_ = t1;
    if (time_ >= duration) {
      if (loop) {
        // The overshoot is kept so that loops do not drift: 5.02 with a duration of 5 goes on at
        // 0.02. The floor keeps the divisor from being zero.
        time_ = std::fmod(time_, std::max(duration, 1e-3f));
        nextBurst_ = 0;
      } else {
        // Resting at the end makes time() report the full duration; Play then starts again from 0.
        time_ = duration;
        playing_ = false;
      }
    }
    simulating_ = false;
  }
  // Bounds (world); without particles culling uses the object's position
  // (cullingBounds) and nothing reads bounds_.
  if (particles_.empty()) return;
  const Transform& t = transform();
#if defined(__SSE2__)
  if (world) {
    // Without survivors the box is still a zero box at the origin, so it has to start at the first
    // new particle or it would stretch to the origin.
    if (survivors == 0) c = _mm_loadu_ps(&particles_[0].position.x);
    for (size_t i = survivors; i < particles_.size(); ++i) {
      fold(_mm_loadu_ps(&particles_[i].position.x));
      maxSize = std::max(maxSize, particles_[i].size);
    }
    alignas(16) float cs[4], es[4];
    _mm_store_ps(cs, c);
    _mm_store_ps(es, e);
    bounds_.center = {cs[0], cs[1], cs[2]};
    bounds_.extents = {es[0], es[1], es[2]};
    // Positions are points but quads have a size, so the box grows by half the largest one: size 2
    // adds 1 on each axis.
    bounds_.extents += Vec3{maxSize, maxSize, maxSize} * 0.5f;
    return;
  }
#endif
  (void)survivors;
  // Bounds are in world space, so local positions are transformed one by one before they are
  // folded in.
  Vec3 first = world ? particles_[0].position : t.TransformPoint(particles_[0].position);
  bounds_ = Bounds(first, {});
  if (world) {
    bounds_.Encapsulate(&particles_[0].position, particles_.size(), sizeof(Particle));
  } else {
    for (const Particle& p : particles_) bounds_.Encapsulate(t.TransformPoint(p.position));
  }
  for (const Particle& p : particles_) maxSize = std::max(maxSize, p.size);
  bounds_.extents += Vec3{maxSize, maxSize, maxSize} * 0.5f;
}

const Bounds& ParticleSystem::cullingBounds() const {
  // After the last particle is gone bounds_ still holds the old box, so the object's position is
  // returned instead.
  if (!particles_.empty()) return bounds_;
  emptyBounds_ = Bounds(transform().position(), {});
  return emptyBounds_;
}

void ParticleSystem::Collect(RenderQueueBuilder& out, const Camera& camera) {
  Material* mat = sharedMaterial().get();
  if (particles_.empty() || !mat) return;
  const Transform& ct = camera.transform();
  // Half axes make a particle's size the full side of its quad: size 2 reaches 1 unit each way
  // from the centre.
  Vec3 right = ct.right() * 0.5f, up = ct.up() * 0.5f;
  bool world = simulationSpace == SimulationSpace::World;
  const Mat4& m = transform().localToWorldMatrix();
  // One depth, taken at the centre of the box, stands for the whole system.
  DrawItem& d = out.BeginQuads(*this, mat, nullptr, Vec3::Dot(bounds_.center - ct.position(), ct.forward()));
  for (const Particle& p : particles_) {
    Vec3 c = world ? p.position : m.MultiplyPoint3x4(p.position);
    float life = p.age / p.lifetime;
    Color col = p.color;
    // Fades in a straight line over life: with endAlpha 0, a particle a quarter through its life
    // keeps 0.75 of its alpha.
    col.a *= 1.0f + (endAlpha - 1.0f) * life;
    uint32_t pc = PackColor(col);
    Vec3 r = right * p.size, u = up * p.size;
    // Corners run around the quad from lower left to lower right, upper right and upper left, with
    // texture coordinates to match.
    out.vertices.push_back({c - r - u, {0, 0}, pc});
    out.vertices.push_back({c + r - u, {1, 0}, pc});
    out.vertices.push_back({c + r + u, {1, 1}, pc});
    out.vertices.push_back({c - r + u, {0, 1}, pc});
  }
  out.EndQuads(d);
}

void ParticleSystem::Reflect(Fields& f) {
  // Settings are listed after the base class's own; the clock, the playing flag and the living
  // particles are not among them.
  Renderer::Reflect(f);
  f.field("duration", duration);
  f.field("loop", loop);
  f.field("playOnAwake", playOnAwake);
  f.field("startLifetime", startLifetime);
  f.field("startSpeed", startSpeed);
  f.field("startSize", startSize);
  f.field("startColor", startColor);
  f.field("startLifetimeMultiplier", startLifetimeMultiplier);
  f.field("startSpeedMultiplier", startSpeedMultiplier);
  f.field("startSizeMultiplier", startSizeMultiplier);
  f.field("gravityModifier", gravityModifier);
  f.field("simulationSpace", simulationSpace);
  f.field("maxParticles", maxParticles);
  f.field("emissionEnabled", emissionEnabled);
  f.field("rateOverTime", rateOverTime);
  f.field("rateOverTimeMultiplier", rateOverTimeMultiplier);
  f.field("bursts", bursts);
  f.field("shape", shape);
  f.field("shapeAngle", shapeAngle);
  f.field("shapeRadius", shapeRadius);
  f.field("shapeBoxSize", shapeBoxSize);
  f.field("endAlpha", endAlpha);
}

}  // namespace engine
