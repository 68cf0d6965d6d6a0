// The render system's view of the world: the enabled cameras, renderers,
// lights and projectors (they register themselves on enable), the per-frame
// visibility pass and the drawing of every camera in depth order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/DrawList.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"

namespace engine {

class Camera;
class Renderer;
class Light;
class Projector;

// A camera's view volume as six planes (inside: dot(n, p) + d >= 0).
struct Frustum {
  Vec4 planes[6];
  static Frustum FromMatrix(const Mat4& viewProjection);
  bool Intersects(const Bounds& b) const {
    for (const Vec4& p : planes) {
      // The box corner furthest along the plane normal.
      float r = b.extents.x * std::fabs(p.x) + b.extents.y * std::fabs(p.y) + b.extents.z * std::fabs(p.z);
      float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
      if (d + r < 0) return false;
    }
    return true;
  }
};

// A frustum laid out to test a box against all six planes at once, with the
// same float operations per plane as Frustum::Intersects (so the same
// answers, bit for bit).
class FrustumPlanes {
 public:
  FrustumPlanes() = default;
  explicit FrustumPlanes(const Frustum& f);
  inline bool Intersects(const Bounds& b) const;  // in RenderWorld.cpp, inlined into the passes there
  // The same answer, and how far the box is from the other answer: the
  // smallest of its six plane values when seen, minus it when not (NaN when
  // a value is not a number).
  inline bool Intersects(const Bounds& b, float& margin) const;
  // The most any plane's value for a box of centre and extents within
  // `reach` of 0 on each axis can have changed from `before` to these planes.
  double DriftFrom(const FrustumPlanes& before, double reach) const;
  // The largest |n|_1 and |w| of the six planes, for the rounding bound.
  double NormSum() const;
  double Offset() const;

 private:
  Frustum f_{};
  alignas(16) float nx_[8] = {}, ny_[8] = {}, nz_[8] = {}, w_[8] = {}, ax_[8] = {}, ay_[8] = {}, az_[8] = {};
};

class RenderWorld {
 public:
  static RenderWorld& Get();

  void Add(Renderer* r);
  void Remove(Renderer* r);
  void Add(Camera* c);
  void Remove(Camera* c);
  void Add(Light* l);
  void Remove(Light* l);
  void Add(Projector* p);
  void Remove(Projector* p);

  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<Light*>& lights() const { return lights_; }
  size_t rendererCount() const { return renderers_.size(); }

  // Visibility for every enabled camera; callbacks; then (with a device)
  // every camera drawn in depth order.
  void RenderFrame();
  // Draws one camera now (Camera::Render).
  void RenderCamera(Camera& camera);
  // Collects and sorts the draws of one camera (also used by benchmarks).
  void BuildDrawList(const Camera& camera, RenderQueueBuilder& out, std::vector<Renderer*>* seen = nullptr);

  Camera* currentCamera() const { return current_; }
  void Reset();

  static constexpr uint8_t kBox = 1, kLayerAndBox = 3;
  // The culling box (and the layer, if layerToo) of the renderer in `slot`
  // may have changed.
  void Touch(int32_t slot, bool layerToo) { slots_[static_cast<size_t>(slot)].refresh |= layerToo ? kLayerAndBox : kBox; }

 private:
  // A renderer's culling box; sprite renderers (most of a level) without a
  // virtual call.
  static const Bounds& CullingBoundsOf(const Renderer& r);
  // What one frame's pass builds; kept between frames (moved out for the
  // frame and back after it, so that a nested frame cannot disturb one in
  // progress) so that a frame allocates nothing once it has run before.
  struct FrameLists {
    std::vector<Camera*> cams;  // enabled, in drawing order
    struct Cull {
      const Camera* camera = nullptr;
      uint64_t viewStamp = 0;  // of the camera's view-projection the planes were made from
      FrustumPlanes planes;
    };
    std::vector<Cull> cull;                              // per entry of cams
    std::vector<std::vector<Ref<Renderer>>> willRender;  // per entry of cams: seen and heard
    std::vector<std::pair<Ref<Renderer>, bool>> changes;  // visibility changes, the new value
  };
  // What the culling pass reads of each renderer, side by side with
  // renderers_ (same slots), so that the pass over a level's renderers reads
  // one small array and touches a renderer only when something of it changed.
  struct Slot {
    Bounds world;              // culling box as last read
    uint32_t layerBit = 0;     // 1 << the object's layer, as last read
    uint8_t refresh = kLayerAndBox;  // what to read again before the next test
    uint8_t polled = 0;        // not a sprite renderer: box and layer read every frame
    uint8_t visible = 0;       // Renderer::visible_
    uint8_t hears = 0;         // Renderer::hearsWillRender() ...
    uint64_t hearsVersion = ~uint64_t{0};  // ... at this hierarchy version
    // The single camera's answer for this box stands while reuse_.horizon()
    // stays below this (see Reuse).
    double due = -HUGE_VAL;
  };
  // A level's boxes are mostly still while the one camera follows the
  // vehicle. A still box's answer can only change once the planes have moved
  // by its margin (its distance from the other answer), so it is tested
  // again only then. `travel` sums, frame by frame, a bound of how far any
  // plane value of any box could move (the planes' change times `reach`, the
  // largest |centre| + extent on an axis of a box tested); `slack` bounds
  // the rounding of one test. A box tested at travel T with margin m keeps
  // its answer while travel + 2 slack < T + m, so the answer is the one a
  // test would give, bit for bit.
  struct Reuse {
    bool valid = false;
    const Camera* camera = nullptr;
    uint32_t mask = 0;
    FrustumPlanes planes;  // those `travel` was last brought up to
    double travel = 0, slack = 0, reach = 0;
    double normSum = 0, offset = 0;  // of `planes`
    double horizon() const { return travel + 2 * slack; }
    void Widen(double r) {
      reach = r;
      slack = std::max(slack, kRounding * (normSum * reach + offset));
    }
    // Seven float operations make one plane value: a bound of their
    // relative error with room to spare.
    static constexpr double kRounding = 4e-6;
  };
  // Brings reuse_ up to this frame's planes of `camera`; false when the
  // answers must all be tested afresh.
  void AdvanceReuse(const Camera& camera, const FrustumPlanes& planes);
  // Reads the culling box (and the layer when due) of a slot's renderer.
  void Refresh(Slot& s, Renderer& r);
  SceneLighting Lighting(const Camera& c) const;
  std::vector<Renderer*> renderers_;
  std::vector<Slot> slots_;
  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  std::vector<Projector*> projectors_;
  std::vector<Ref<Renderer>> pendingInvisible_;  // disabled while visible
  RenderQueueBuilder scratch_;
  FrameLists spare_;
  Reuse reuse_;
  Camera* current_ = nullptr;
};

}  // namespace engine
