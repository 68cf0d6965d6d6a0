// The shadow pass: a depth map from the camera's light, fitted to what the camera draws.
#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlDeviceImpl.h"

namespace engine::gl {

namespace {

// Flips z so that larger distances in front of the light become more negative, which is the view
// convention the near and far values below rely on.
Mat4 FlipZ() {
  Mat4 m;
  m.m[10] = -1;
  return m;
}

}  // namespace

// Returns false before touching GL or lightVP when there is nothing to fit. On true, the shadow
// framebuffer, its viewport, the depth program and the changed blend, scissor and cull state are
// still in place, so the caller must set its own again. lighting.light must not be null.
bool GlDevice::Impl::DrawShadowMap(const Camera& camera, const RenderQueueBuilder& draws, const SceneLighting& lighting,
                                   Mat4& lightVP, RenderStats& stats) {
  // Fit an orthographic box along the light to what this camera draws.
  Quat rot = lighting.light->transform().rotation();
  // Only the rotation is used, since the box takes its position from the bounds.
  Mat4 lightView = FlipZ() * Mat4::TRS({}, rot, Vec3::One()).inverse();
  // Inverted extremes, so the first corner replaces both.
  Vec3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
  int n = 0;
  for (const DrawItem& d : draws.items) {
    // castShadows is not tested here: surfaces that only receive shadows must lie inside the map
    // too.
    if (!d.mesh || d.queue > 2500) continue;
    Bounds b = d.renderer->bounds();
    for (int k = 0; k < 8; ++k) {
      // The bits of k pick the corner: k = 5 gives max x, min y, max z.
      Vec3 c{k & 1 ? b.max().x : b.min().x, k & 2 ? b.max().y : b.min().y, k & 4 ? b.max().z : b.min().z};
      Vec3 p = lightView.MultiplyPoint3x4(c);
      mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
      mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    ++n;
  }
  // Keep the box to what the camera can see (a long terrain would spread
  // the map too thin otherwise).
  if (camera.orthographic) {
    // With size 10 and aspect 1.6, h is 15, w is 24 and reach is 48. Depth is not cut, so casters
    // far along the light's direction are kept.
    float h = camera.orthographicSize * 1.5f, w = h * camera.aspect();
    Vec3 cp = camera.transform().position();
    Vec3 lc = lightView.MultiplyPoint3x4(cp);
    float reach = std::max(w, h) * 2.0f;
    mn.x = std::max(mn.x, lc.x - reach);
    mx.x = std::min(mx.x, lc.x + reach);
    mn.y = std::max(mn.y, lc.y - reach);
    mx.y = std::min(mx.y, lc.y + reach);
  }
  // The cut above can leave min beyond max when nothing drawn is near the camera.
  if (!(n > 0 && mx.x > mn.x && mx.y > mn.y)) return false;
  // For z from -30 to -10, near is 9 and far is 31, one unit of margin at each end.
  Mat4 proj = Mat4::Ortho(mn.x, mx.x, mn.y, mx.y, -mx.z - 1.0f, -mn.z + 1.0f);
  lightVP = proj * lightView;
  int size = std::clamp(lighting.shadowResolution, 256, 4096);
  // The texture and framebuffer are kept between calls and rebuilt only when the clamped size
  // changes.
  if (shadowSize != size) {
    if (shadowFbo) {
      glDeleteFramebuffers(1, &shadowFbo);
      glDeleteTextures(1, &shadowTex);
    }
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Lit/Texture reads this through a sampler2DShadow, which needs comparison mode to give
    // defined results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // There is no colour attachment, so colour output is switched off for this framebuffer.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    shadowSize = size;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, size, size);
  // glClear obeys both the scissor box and the depth mask, so both are set before it.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  // Pushes stored depth slightly away from the light, so lit surfaces do not shadow themselves.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  glUseProgram(depthProgram.id);
  for (const DrawItem& d : draws.items) {
    if (!d.mesh || !d.castShadows || d.queue > 2500) continue;
    UploadMesh(*d.mesh);
    Mat4 mvp = lightVP * d.model;
    glUniformMatrix4fv(depthProgram.loc("uMVP"), 1, GL_FALSE, mvp.m);
    glUniformMatrix4fv(depthProgram.loc("uModel"), 1, GL_FALSE, d.model.m);
    // Submesh indices lie back to back: after submeshes of 300 and 150 indices, the third starts
    // at 450 * 4 = 1800 bytes.
    size_t offset = 0;
    for (int k = 0; k < d.submesh; ++k) offset += d.mesh->triangles(k).size();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.mesh->triangles(d.submesh).size()), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(offset * sizeof(int32_t)));
    ++stats.drawCalls;
    ++stats.shadowCasters;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  return true;
}

}  // namespace engine::gl
