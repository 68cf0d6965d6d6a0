// The GPU side of rendering. The window (or a hidden window for headless
// pictures and tests) installs the OpenGL device; without one, rendering is
// the null back end: visibility still runs, nothing is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/render/Texture.h"

namespace engine {

class Camera;
class Projector;
class Light;

struct RenderStats {
  int drawCalls = 0;
  int batches = 0;      // dynamic batches (sprites, particles, text)
  int triangles = 0;
  int shadowCasters = 0;
};

// Lights and projectors that apply to one camera's draws.
struct SceneLighting {
  const Light* light = nullptr;
  bool shadows = false;
  int shadowResolution = 1024;
  std::vector<const Projector*> projectors;
};

class RenderDevice {
 public:
  virtual ~RenderDevice();

  // The installed device, or null (null back end).
  static RenderDevice* current() { return current_; }
  // Grows each time a device is installed or removed; GPU handles of another
  // generation are stale and never used.
  static uint64_t generation() { return generation_; }
  static void Install(RenderDevice* device);

  virtual std::string description() const = 0;
  virtual void BeginFrame(int width, int height) = 0;
  // Draws one camera's sorted draw list into `target` (null: the window).
  virtual void DrawCamera(const Camera& camera, const RenderQueueBuilder& draws, RenderTexture* target,
                          const SceneLighting& lighting) = 0;
  virtual void EndFrame() = 0;

  // Reads a rectangle of `source` (null: the window's last frame) as rows
  // from the bottom, 3 or 4 bytes per pixel.
  virtual bool ReadPixels(RenderTexture* source, RectInt rect, int bytesPerPixel, std::vector<uint8_t>& out) = 0;

  // Frees a texture's or mesh's GPU objects (when they belong to this device).
  virtual void ReleaseTexture(detail::GpuHandle& h) = 0;
  virtual void ReleaseMesh(detail::GpuHandle& h) = 0;

  // Counters of the last BeginFrame..EndFrame (and of explicit renders since).
  const RenderStats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

 protected:
  RenderStats stats_;

 private:
  static inline RenderDevice* current_ = nullptr;
  static inline uint64_t generation_ = 1;
};

}  // namespace engine
