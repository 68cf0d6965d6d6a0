// Where a camera draws, and its post effects: with effects the camera draws
// into a temporary target, and each effect draws the last result into the
// next one, the last into the camera's own target.
#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/gl/GlDeviceImpl.h"

namespace engine::gl {

// Picks a camera's usable effects and runs them as a chain. Whether ActiveEffects finds any
// decides if BeginCameraTarget sends the camera into temp[0]; DrawPostEffects then passes the
// picture between temp[0] and temp[1], and the last effect writes to the camera's own target. The
// pointers lead into the camera's own list, which must stay unchanged until the chain is done.
std::vector<const Camera::PostEffect*> ActiveEffects(const Camera& camera) {
  std::vector<const Camera::PostEffect*> effects;
  for (const auto& e : camera.postEffects())
    if (e.material && e.owner && e.owner->isActiveAndEnabled()) effects.push_back(&e);
  return effects;
}

void GlDevice::Impl::BeginCameraTarget(const Camera& camera, RenderTexture* target, RectInt vp, bool toTemp) {
  if (toTemp) {
    MakeTarget(temp[0], vp.width, vp.height, true);
    glBindFramebuffer(GL_FRAMEBUFFER, temp[0].fbo);
    glViewport(0, 0, vp.width, vp.height);
    glDisable(GL_SCISSOR_TEST);
  } else {
    BindTarget(target);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    // glClear ignores the viewport, so without the scissor it would wipe the rest of the target,
    // other cameras' areas included.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.width, vp.height);
  }
  // While the mask is off, glClear leaves depth as it is.
  glDepthMask(GL_TRUE);
  switch (camera.clearFlags) {
    case CameraClearFlags::Skybox:
    case CameraClearFlags::SolidColor:
      glClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b, camera.backgroundColor.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);  // stencil: see BeginFrame
      break;
    case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
    case CameraClearFlags::Nothing: break;
  }
  glEnable(GL_DEPTH_TEST);
}

void GlDevice::Impl::DrawPostEffects(const std::vector<const Camera::PostEffect*>& effects, RenderTexture* target,
                                     RectInt vp, RenderStats& stats) {
  if (effects.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  // The camera drew into temp[0]. Three effects run from 0 to 1, from 1 to 0, and from 0 to the
  // target.
  int src = 0;
  for (size_t k = 0; k < effects.size(); ++k) {
    bool last = k + 1 == effects.size();
    if (last) {
      BindTarget(target);
      glViewport(vp.x, vp.y, vp.width, vp.height);
      glEnable(GL_SCISSOR_TEST);
      glScissor(vp.x, vp.y, vp.width, vp.height);
    } else {
      MakeTarget(temp[1 - src], vp.width, vp.height, true);
      glBindFramebuffer(GL_FRAMEBUFFER, temp[1 - src].fbo);
      glViewport(0, 0, vp.width, vp.height);
    }
    Material& mat = *effects[k]->material;
    Program* p = Get(mat.shader().name());
    if (!p) continue;
    glUseProgram(p->id);
    glDisable(GL_BLEND);
    SetMaterialUniforms(*p, mat);
    // The quad's corners are already at -1 and 1 in clip space, so no transform is needed.
    Mat4 identity;
    glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, identity.m);
    glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, identity.m);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, temp[src].color);
    glBindVertexArray(fsVao);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    src = 1 - src;
  }
}

}  // namespace engine::gl
