#pragma once

// A pool of oil: real buoyancy (bodies float by their submerged area) and a
// surface of sprung wave points that bodies push down and kick up, drawn as
// a mesh that follows them. The wave chain and the mesh work only while the
// pool is seen by a camera.
//
// c = floor(rect width / wavePointStep) intervals; the step becomes the
// actual spacing s. Wave point j (0..c) rests at (x0 + j s, top - radius).
// Mesh column 0 stands at x0 and column k (1..c-1) at x0 + (k + 1) s, above
// wave point k + 1; the end columns stay at the surface.
//
// Each point rests on a spring to its rest place and, from the second on, on
// a spring to its left neighbour; the pool solves them every step (see
// WaveChain) and hands the points their vertical speeds, so the points move
// only up and down.

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "world/LiquidScript.h"
#include "world/WaveChain.h"

namespace cragway {

class OilScript final : public LiquidScript {
  ENGINE_COMPONENT(OilScript)

  static constexpr float kWavePointMass = 0.01f;
  static constexpr float kNeighbourFrequency = 10;  // Hz, spring between neighbouring points
  static constexpr float kRestFrequency = 1;        // Hz, spring to the rest place
  static constexpr float kSettled = 1e-4f;          // units (per second): below it the surface is at rest
  static constexpr float kStill = 1e-3f;            // units per second: a point this slow is stopped

  float density = 0.05f;
  float linearDrag = 0.3f;
  float angularDrag = 0.1f;
  float liquidDamping = 0.04f;   // the wave points' drag and their springs' damping ratio
  float wavePointStep = 0.7f;    // wanted spacing; replaced by the actual one
  float wavePointRadius = 0.4f;  // trigger circle of a wave point

  // ---- computed ----
  int32_t wavePointCount = 0;  // intervals c
  std::vector<engine::Ref<engine::GameObject>> wavePoints;  // c + 1, left to right
  std::shared_ptr<engine::Mesh> mesh;

  // The surface mesh of `count` columns for the pool (at rest).
  static std::shared_ptr<engine::Mesh> BuildMesh(const engine::Rect& rect, float width, int32_t count, float step);

  void Reflect(engine::Fields& f) override;
  void Build() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnBecameVisible() override;
  void OnBecameInvisible() override;

 private:
  void MakeWavePoints();
  void ActivateWavePoints(bool active);
  bool built_ = false;
  std::vector<engine::Ref<engine::Rigidbody2D>> bodies_;  // of the wave points, left to right
  WaveChain chain_;
  std::vector<float> offset_, speed_, solved_;  // per point, reused each step
  bool settled_ = false;      // every point at rest: the chain is not solved
  bool meshSettled_ = false;  // and the mesh already shows it
};

}  // namespace cragway
