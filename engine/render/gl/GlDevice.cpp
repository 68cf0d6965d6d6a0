// The GL device: set-up, frames, the sequence of a camera's passes, pixel
// read-back and freeing GPU objects. The passes and GL objects live in
// GlShadowPass.cpp, GlBatching.cpp, GlPostEffects.cpp and GlResources.cpp.
#include "engine/render/gl/GlDevice.h"

#include <algorithm>
#include <cstddef>

#include "engine/core/Log.h"
#include "engine/render/gl/GlDeviceImpl.h"
#include "engine/render/gl/GlShaders.h"

namespace engine::gl {

// Runs frames on the state kept in Impl: Init once, then for each frame BeginFrame, DrawCamera for
// the cameras, and EndFrame. DrawCamera keeps a fixed order: the shadow map before the camera's
// target is bound, then packing, the queue, and last the post effects, which read what the queue
// drew. With FrameTarget::Window, screen.fbo stays 0, which is GL's name for the window's own
// frame buffer, so the same drawing code serves both cases. ReadPixels and the Release methods
// work on handles that the passes fill in.
GlDevice::GlDevice(std::function<void()> present, FrameTarget frames) : impl_(std::make_unique<Impl>()) {
  impl_->present = std::move(present);
  impl_->frames = frames;
}

// Uninstalls the device only if it is the current one, so that a device installed since then stays
// in place.
GlDevice::~GlDevice() {
  if (RenderDevice::current() == this) RenderDevice::Install(nullptr);
}

bool GlDevice::Init(std::string& error) {
  // The version comes as major * 10 + minor: 31 is reported as 31 / 10 = 3 and 31 % 10 = 1, "3.1".
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed; the context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10);
    return false;
  }
  Impl& s = *impl_;
  // glGetString can return null, from which a std::string must not be built.
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  s.renderer = r ? r : "unknown";
  std::string log;
  s.depthProgram.id = Link(VertexSource(), DepthFragmentSource(), log);
  if (!s.depthProgram.id) {
    error = "GL: depth shader failed: " + log;
    return false;
  }
  // Dynamic quads: position, uv, packed colour.
  glGenVertexArrays(1, &s.dynVao);
  glGenBuffers(1, &s.dynVbo);
  glGenBuffers(1, &s.quadIbo);
  glBindVertexArray(s.dynVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.dynVbo);
  const GLsizei stride = sizeof(DynamicVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, position)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, uv)));
  glEnableVertexAttribArray(3);
  // The colour is four bytes, scaled from 0..255 to 0..1 by GL_TRUE; meshes feed the same
  // attribute with four floats.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, color)));
  // Attribute 1 has no array here, so each vertex takes this constant normal, the same one
  // UploadMesh uses for a mesh without normals.
  glVertexAttrib3f(1, 0, 0, -1);
  // The element buffer binding is stored in the bound vertex array, so dynVao must still be bound
  // at this point.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.quadIbo);
  // Full-screen quad.
  DynamicVertex fs[4] = {{{-1, -1, 0}, {0, 0}, 0xffffffffu},
                         {{1, -1, 0}, {1, 0}, 0xffffffffu},
                         {{1, 1, 0}, {1, 1}, 0xffffffffu},
                         {{-1, 1, 0}, {0, 1}, 0xffffffffu}};
  glGenVertexArrays(1, &s.fsVao);
  glGenBuffers(1, &s.fsVbo);
  glBindVertexArray(s.fsVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.fsVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof fs, fs, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, position)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(DynamicVertex, color)));
  // The capacity starts at 0, so this call fills the index buffer and also attaches it to fsVao,
  // whose single quad uses the first six indices.
  s.EnsureQuads(1024);
  // White texture for unset slots.
  glGenTextures(1, &s.white);
  glBindTexture(GL_TEXTURE_2D, s.white);
  const uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Clockwise triangles face the viewer; culling GL_BACK in the mesh passes depends on this.
  glFrontFace(GL_CW);
  // Equal depth passes, so a later surface in the same plane is not rejected.
  glDepthFunc(GL_LEQUAL);
  return true;
}

std::string GlDevice::description() const { return "OpenGL 3.3 (" + impl_->renderer + ")"; }

void GlDevice::BeginFrame(int width, int height) {
  Impl& s = *impl_;
  // A size of 0 is raised to 1, since a frame buffer with an empty attachment is incomplete.
  s.frameWidth = std::max(width, 1);
  s.frameHeight = std::max(height, 1);
  if (s.frames != FrameTarget::Window) MakeTarget(s.screen, s.frameWidth, s.frameHeight, true);
  glBindFramebuffer(GL_FRAMEBUFFER, s.screen.fbo);
  glViewport(0, 0, s.frameWidth, s.frameHeight);
  // The scissor and the depth mask limit glClear as well, and an earlier pass may have changed
  // them, so both are reset before clearing.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  // Stencil is cleared with depth though nothing uses it: the two share
  // their 32-bit texels, and clearing depth alone makes a software
  // renderer keep the stencil bits texel by texel.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  stats_ = {};
}

void GlDevice::EndFrame() {
  Impl& s = *impl_;
  // A software renderer spends about as long on this copy as on a
  // full-screen layer, so it is made only for a frame that is shown.
  if (s.frames == FrameTarget::OffscreenShown) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.screen.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, s.screen.width, s.screen.height, 0, 0, s.screen.width, s.screen.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (s.present && s.frames != FrameTarget::Offscreen) s.present();
}

namespace {
// The camera's pixel rectangle in the frame, or in the target it draws into.
RectInt ViewportOf(const Camera& camera, RenderTexture* target) {
  if (!target) return camera.pixelRect();
  // The camera's rect is relative to the target it draws into.
  Rect r = camera.rect;
  // For example, a rect of 0.5, 0, 0.5, 1 on a 256 x 128 target gives x 128, y 0, width 128,
  // height 128. The casts cut fractions off, and a width or height never falls below 1.
  return {static_cast<int>(r.x * static_cast<float>(target->width())), static_cast<int>(r.y * static_cast<float>(target->height())),
          std::max(1, static_cast<int>(r.width * static_cast<float>(target->width()))),
          std::max(1, static_cast<int>(r.height * static_cast<float>(target->height())))};
}
}  // namespace

void GlDevice::DrawCamera(const Camera& camera, const RenderQueueBuilder& draws, RenderTexture* target,
                          const SceneLighting& lighting) {
  Impl& s = *impl_;
  // Covers a camera drawn before the first BeginFrame, when the off-screen frame does not exist
  // yet.
  if (!s.screen.fbo && s.frames != FrameTarget::Window) MakeTarget(s.screen, s.frameWidth, s.frameHeight, true);
  const RectInt vp = ViewportOf(camera, target);
  const Mat4 viewProj = camera.viewProjection();
  Mat4 lightVP;
  const bool shadows =
      lighting.shadows && lighting.light && s.DrawShadowMap(camera, draws, lighting, lightVP, stats_);
  const std::vector<const Camera::PostEffect*> effects = ActiveEffects(camera);
  s.BeginCameraTarget(camera, target, vp, !effects.empty());
  s.PackDynamicVertices(draws);
  s.DrawQueue(draws, viewProj, lighting, shadows, lightVP, stats_);
  s.DrawPostEffects(effects, target, vp, stats_);
  // Leaves the scissor off and depth writes on for the next clear, and unbinds the vertex array so
  // that a later element buffer binding cannot alter it.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
}

// `bpp` must be 3 for RGB or 4 for RGBA, as it sizes the buffer and picks the format. Rows arrive
// bottom first, and the rectangle counts from the lower left corner, as GL does. `out` is
// untouched when the source or the rectangle is refused.
bool GlDevice::ReadPixels(RenderTexture* source, RectInt rect, int bpp, std::vector<uint8_t>& out) {
  Impl& s = *impl_;
  GLuint fbo;
  int w, h;
  if (source) {
    s.EnsureRenderTexture(*source);
    fbo = source->gpu().aux;
    w = source->width();
    h = source->height();
  } else {
    if (!s.screen.fbo) {
      if (s.frames == FrameTarget::Window) Log::Error("ReadPixels: this window's frames are drawn straight into it and cannot be read back");
      return false;
    }
    fbo = s.screen.fbo;
    w = s.screen.width;
    h = s.screen.height;
  }
  if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 || rect.x + rect.width > w || rect.y + rect.height > h) {
    Log::Error("ReadPixels: rectangle outside the render target");
    return false;
  }
  out.resize(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * static_cast<size_t>(bpp));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  // Rows must follow each other without padding: with the default alignment of 4, an RGB row of 5
  // pixels, 15 bytes, would take 16 and no longer match `out`.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(rect.x, rect.y, rect.width, rect.height, bpp == 3 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return glGetError() == GL_NO_ERROR;
}

// For textures `id` is the texture, and `aux` and `aux2` are a render texture's frame buffer and
// depth buffer. A handle of another generation is left alone, since its numbers may now name
// objects of the current device.
void GlDevice::ReleaseTexture(detail::GpuHandle& h) {
  if (h.generation != RenderDevice::generation()) return;
  if (h.aux) glDeleteFramebuffers(1, &h.aux);
  if (h.aux2) glDeleteRenderbuffers(1, &h.aux2);
  if (h.id) glDeleteTextures(1, &h.id);
  // With the names back at 0, releasing the handle again deletes nothing.
  h = {};
}

// Here the same fields mean vertex array, vertex buffer and index buffer, as UploadMesh fills
// them, so a mesh's handle must not go to ReleaseTexture.
void GlDevice::ReleaseMesh(detail::GpuHandle& h) {
  if (h.generation != RenderDevice::generation()) return;
  if (h.id) glDeleteVertexArrays(1, &h.id);
  if (h.aux) glDeleteBuffers(1, &h.aux);
  if (h.aux2) glDeleteBuffers(1, &h.aux2);
  h = {};
}

}  // namespace engine::gl
