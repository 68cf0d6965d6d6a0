// OpenGL 3.3 core render device. Needs a current GL context (the window's).
// Every frame is drawn into an off-screen colour buffer of the window's size
// and copied to the window at the end, so the last frame can always be read
// back (screenshots, hidden windows).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/render/RenderDevice.h"

namespace engine::gl {

class GlDevice final : public RenderDevice {
 public:
  // `present` shows the window's back buffer (swap); may be empty.
  explicit GlDevice(std::function<void()> present);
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
