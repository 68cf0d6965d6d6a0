// The render system's view of the world: the enabled cameras, renderers,
// lights and projectors (they register themselves on enable), the per-frame
// visibility pass and the drawing of every camera in depth order.
#pragma once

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

 private:
  void SendVisibility();
  SceneLighting Lighting(const Camera& c) const;
  std::vector<Renderer*> renderers_;
  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  std::vector<Projector*> projectors_;
  std::vector<Ref<Renderer>> pendingInvisible_;  // disabled while visible
  RenderQueueBuilder scratch_;
  std::vector<Renderer*> seen_;
  Camera* current_ = nullptr;
};

}  // namespace engine
