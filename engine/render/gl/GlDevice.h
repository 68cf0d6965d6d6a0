// OpenGL 3.3 core render device. Needs a current GL context (the window's).
// Frames are drawn where the window's use asks (FrameTarget): into an
// off-screen colour buffer of the window's size that can always be read back
// (hidden windows; shown windows whose frames are captured, copied to the
// window at the end of each frame), or straight into the window.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/render/RenderDevice.h"

namespace engine::gl {

enum class FrameTarget {
  Offscreen,       // kept for reading back, never shown (hidden windows)
  OffscreenShown,  // kept for reading back and copied to the window for `present`
  Window,          // drawn into the window's back buffer; the screen cannot be read back
};

class GlDevice final : public RenderDevice {
 public:
  // `present` shows the window's back buffer (swap); may be empty.
  explicit GlDevice(std::function<void()> present, FrameTarget frames = FrameTarget::OffscreenShown);
  ~GlDevice() override;
  // False (with a reason) when the context lacks what we need.
  bool Init(std::string& error);

  std::string description() const override;
  void BeginFrame(int width, int height) override;
  void DrawCamera(const Camera& camera, const RenderQueueBuilder& draws, RenderTexture* target,
                  const SceneLighting& lighting) override;
  void EndFrame() override;
  bool ReadPixels(RenderTexture* source, RectInt rect, int bytesPerPixel, std::vector<uint8_t>& out) override;
  void ReleaseTexture(detail::GpuHandle& h) override;
  void ReleaseMesh(detail::GpuHandle& h) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::gl
