// Private to the GL device: programs, render targets and the state its
// passes share (GlDevice.cpp, GlResources.cpp, GlShadowPass.cpp,
// GlBatching.cpp, GlPostEffects.cpp).
#pragma once

#include <epoxy/gl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlDevice.h"

namespace engine::gl {

inline constexpr int kMeshFloats = 12;  // position 3, normal 3, uv 2, colour 4

struct Program {
  GLuint id = 0;
  std::map<std::string, GLint> locations;
  GLint loc(const std::string& name) {
    auto it = locations.find(name);
    if (it != locations.end()) return it->second;
    GLint l = glGetUniformLocation(id, name.c_str());
    locations[name] = l;
    return l;
  }
};

GLuint Link(const char* vs, const char* fs, std::string& log);

struct Target {
  GLuint fbo = 0;
  GLuint color = 0;
  GLuint depth = 0;
  int width = 0, height = 0;
};

// Makes (or keeps, when the size is the same) a colour target, with depth and stencil when asked.
void MakeTarget(Target& t, int w, int h, bool withDepth);

struct GlDevice::Impl {
  std::function<void()> present;
  FrameTarget frames = FrameTarget::OffscreenShown;
  std::map<std::string, Program> programs;
  Program depthProgram;
  GLuint dynVao = 0, dynVbo = 0, quadIbo = 0;
  size_t quadCapacity = 0;
  GLuint fsVao = 0, fsVbo = 0;
  GLuint white = 0;
  Target screen;  // the frame, unless it is drawn into the window (fbo 0 then)
  Target temp[2];
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  std::vector<DynamicVertex> packed;
  // Per draw item: where its quads of the transparent pass start in `packed`
  // and how many vertices they are.
  std::vector<uint32_t> packedStart, packedCount;
  // Items whose opaque quads are drawn ahead (DrawAhead), nearest first, and
  // where those quads start in `packed`.
  std::vector<uint32_t> ahead, aheadStart;
  std::vector<uint8_t> goesAhead;  // per draw item
  std::vector<float> nearestEarlier;  // per draw item: the nearest transparent one before it
  std::string renderer;
  int frameWidth = 1, frameHeight = 1;

  // ---- resources (GlResources.cpp) ----
  // The program of a shader name, linked on first use; null when it fails.
  Program* Get(const std::string& name);
  // The shared index buffer holds at least `quads` quads.
  void EnsureQuads(size_t quads);
  // The GL texture of `t` (the white one when null), uploaded when it changed.
  GLuint TextureId(Texture* t);
  void EnsureRenderTexture(RenderTexture& rt);
  // Binds a mesh's vertex array, uploading a changed mesh.
  void UploadMesh(const Mesh& m);
  void ApplyBlend(BlendMode b, bool depthWrite);
  void SetMaterialUniforms(Program& p, const Material& m);
  // The target texture's frame buffer, or the off-screen frame.
  void BindTarget(RenderTexture* target);

  // ---- a camera's passes ----
  // Draws the shadow map for `lighting`'s light, fitted to what the camera
  // draws; false (and nothing drawn) when nothing casts a shadow (GlShadowPass.cpp).
  bool DrawShadowMap(const Camera& camera, const RenderQueueBuilder& draws, const SceneLighting& lighting,
                     Mat4& lightVP, RenderStats& stats);
  // Binds where the camera draws (a temporary target when post effects
  // follow) and clears it as the camera asks (GlPostEffects.cpp).
  void BeginCameraTarget(const Camera& camera, RenderTexture* target, RectInt vp, bool toTemp);
  // Runs the post effects from the temporary target into `target` (GlPostEffects.cpp).
  void DrawPostEffects(const std::vector<const Camera::PostEffect*>& effects, RenderTexture* target, RectInt vp,
                       RenderStats& stats);
  // Copies the dynamic vertices in drawing order, so that batches are
  // contiguous, and chooses the items whose opaque quads go ahead; those
  // quads follow, nearest item first (GlBatching.cpp).
  void PackDynamicVertices(const RenderQueueBuilder& draws);
  // Draws the opaque quads chosen to go ahead: unblended, writing depth,
  // nearest first, so that the transparent queue is not shaded behind them.
  void DrawAhead(const RenderQueueBuilder& draws, const Mat4& viewProj, RenderStats& stats);
  // Draws the queue: meshes one by one, runs of dynamic quads with the same
  // material and texture as one batch, projectors after the opaque queues (GlBatching.cpp).
  void DrawQueue(const RenderQueueBuilder& draws, const Mat4& viewProj, const SceneLighting& lighting, bool shadows,
                 const Mat4& lightVP, RenderStats& stats);
  void DrawProjectors(const RenderQueueBuilder& draws, const Mat4& viewProj, const SceneLighting& lighting,
                      RenderStats& stats);
};

// The post effects of a camera whose owners are active.
std::vector<const Camera::PostEffect*> ActiveEffects(const Camera& camera);

}  // namespace engine::gl
