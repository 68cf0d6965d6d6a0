// Drawing a camera's queue: dynamic quads packed in drawing order and drawn
// in batches, meshes one by one, and projectors after the opaque queues,
// then the opaque cells of large pictures (DrawItem::opaqueVertexCount)
// nearest first and unblended, before the transparent queue.
#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Projector.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlDeviceImpl.h"

namespace engine::gl {

// Turns one camera's item list into GL draws. PackDynamicVertices must run first: it copies the
// quads into one buffer and fills the per-item ranges and the `ahead` list, which DrawQueue and
// DrawAhead then read for the same `draws`. DrawQueue walks the items in order and, at the first
// one with a queue above 2500, lets DrawProjectors and DrawAhead run before it goes on. Dynamic
// vertices are drawn with an identity model matrix, four to a quad through the shared index
// buffer, so vertex counts and offsets become index counts and offsets by / 4 * 6.
void GlDevice::Impl::PackDynamicVertices(const RenderQueueBuilder& draws) {
  const size_t n = draws.items.size();
  packed.clear();
  packedStart.assign(n, 0);
  packedCount.assign(n, 0);
  aheadStart.assign(n, 0);
  ahead.clear();
  // An item's opaque quads may go ahead of the transparent queue when
  // nothing drawn after it lies farther and nothing drawn before it lies
  // nearer, by the queue's own order: a sorting layer or order may put
  // something farther in front of it, whose pixels the depth its quads
  // write would reject, or something nearer under it, which drawn after
  // them would show through.
  nearestEarlier.assign(n, std::numeric_limits<float>::infinity());
  float nearest = std::numeric_limits<float>::infinity();
  for (size_t k = 0; k < n; ++k) {
    if (draws.items[k].queue <= 2500) continue;
    nearestEarlier[k] = nearest;
    nearest = std::min(nearest, draws.items[k].depth);
  }
  // Walks backwards, so that farthestLater holds the greatest depth drawn after item k. With
  // depths 9, 5, 7 in drawing order, the 7 fails because the 5 comes before it, the 5 fails
  // because the 7 comes after it, and the 9 passes both tests.
  float farthestLater = -std::numeric_limits<float>::infinity();
  for (size_t k = n; k-- > 0;) {
    const DrawItem& d = draws.items[k];
    // Stopping here relies on the items being ordered by queue, with no transparent item before an
    // opaque one.
    if (d.queue <= 2500) break;
    // Where alpha is 1, premultiplied blending gives source + 0 * destination, so drawing those
    // quads unblended yields the same colour.
    if (!d.mesh && d.opaqueVertexCount > 0 && d.depth >= farthestLater && d.depth <= nearestEarlier[k] &&
        d.material->shader().blend() == BlendMode::Premultiplied)
      ahead.push_back(static_cast<uint32_t>(k));
    farthestLater = std::max(farthestLater, d.depth);
  }
  std::stable_sort(ahead.begin(), ahead.end(),
                   [&](uint32_t a, uint32_t b) { return draws.items[a].depth < draws.items[b].depth; });
  goesAhead.assign(n, 0);
  for (uint32_t k : ahead) goesAhead[k] = 1;
  for (size_t i = 0; i < n; ++i) {
    const DrawItem& d = draws.items[i];
    if (d.mesh || d.vertexCount == 0) continue;
    // The opaque quads are the item's first vertices. Those that go ahead are left out here so
    // that they are not drawn twice: of 24 vertices with 16 opaque, 8 are copied, from firstVertex
    // + 16 on.
    const uint32_t skip = goesAhead[i] ? d.opaqueVertexCount : 0;
    packedStart[i] = static_cast<uint32_t>(packed.size());
    packedCount[i] = d.vertexCount - skip;
    packed.insert(packed.end(), draws.vertices.begin() + d.firstVertex + skip,
                  draws.vertices.begin() + d.firstVertex + d.vertexCount);
  }
  for (uint32_t k : ahead) {
    const DrawItem& d = draws.items[k];
    aheadStart[k] = static_cast<uint32_t>(packed.size());
    packed.insert(packed.end(), draws.vertices.begin() + d.firstVertex,
                  draws.vertices.begin() + d.firstVertex + d.opaqueVertexCount);
  }
  if (!packed.empty()) {
    // The draws address quads by their place in `packed`, so the indices must reach the last quad
    // of the whole buffer, not just of the longest batch.
    EnsureQuads(packed.size() / 4);
    glBindVertexArray(dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
    // Replaces the previous camera's vertices. The attribute pointers set in Init stay valid, as
    // they refer to the buffer object and not to its storage.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(DynamicVertex)), packed.data(),
                 GL_STREAM_DRAW);
  }
}

// Uses Hidden/SpriteOpaque in place of each material's own shader; the material still supplies its
// uniforms, and its main texture where the item has none.
void GlDevice::Impl::DrawAhead(const RenderQueueBuilder& draws, const Mat4& viewProj, RenderStats& stats) {
  if (ahead.empty()) return;
  Program* p = Get("Hidden/SpriteOpaque");
  if (!p) return;
  glUseProgram(p->id);
  ApplyBlend(BlendMode::Opaque, true);
  glDisable(GL_CULL_FACE);
  // Pushed back a little, so that the blended cells of the same picture,
  // and its neighbours in the same plane, still pass the depth test where
  // they meet its opaque cells.
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Positive values move the depth away from the camera: the first scales with the polygon's
  // slope, the second adds two of the smallest resolvable depth steps.
  glPolygonOffset(1.0f, 2.0f);
  glBindVertexArray(dynVao);
  Mat4 identity;
  glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, viewProj.m);
  glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, identity.m);
  glActiveTexture(GL_TEXTURE0);
  for (size_t a = 0; a < ahead.size();) {
    const DrawItem& d = draws.items[ahead[a]];
    // Neighbours in the order with the same material and texture lie one
    // after another in `packed`: one draw.
    uint32_t vertices = d.opaqueVertexCount;
    size_t b = a + 1;
    for (; b < ahead.size(); ++b) {
      const DrawItem& e = draws.items[ahead[b]];
      if (e.material != d.material || e.texture != d.texture) break;
      vertices += e.opaqueVertexCount;
    }
    SetMaterialUniforms(*p, *d.material);
    glBindTexture(GL_TEXTURE_2D, TextureId(d.texture ? d.texture : d.material->mainTexture()));
    // For example, 12 vertices starting at vertex 40 give 18 indices from quad 10, which is index
    // 60, at byte 240.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices / 4 * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<size_t>(aheadStart[ahead[a]]) / 4 * 6 * sizeof(uint32_t)));
    ++stats.drawCalls;
    ++stats.batches;
    stats.triangles += static_cast<int>(vertices / 2);
    a = b;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Draws the meshes of the opaque queues again for each projector that reaches them, multiplying
// the frame by the projected texture. A mesh must be on a layer the projector affects and have
// bounds that meet its volume; dynamic quads are passed over.
void GlDevice::Impl::DrawProjectors(const RenderQueueBuilder& draws, const Mat4& viewProj,
                                    const SceneLighting& lighting, RenderStats& stats) {
  if (lighting.projectors.empty()) return;
  Program* p = Get("Projector/Multiply");
  if (!p) return;
  glUseProgram(p->id);
  ApplyBlend(BlendMode::Multiply, false);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Negative values pull the repeated surface towards the camera, so that it passes the depth test
  // against the same mesh drawn before. Depth writes are off, so the stored depth stays the mesh's
  // own.
  glPolygonOffset(-1.0f, -1.0f);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  for (const Projector* pr : lighting.projectors) {
    Mat4 pvp = pr->viewProjection();
    Bounds vol = pr->volumeBounds();
    Texture* tex = pr->material->GetTexture("_ShadowTex");
    if (!tex) tex = pr->material->mainTexture();
    // Get points uShadowTex at unit 2. The unit is selected before TextureId, which may itself
    // bind a texture to the active unit.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, TextureId(tex));
    glActiveTexture(GL_TEXTURE0);
    glUniformMatrix4fv(p->loc("uProjMatrix"), 1, GL_FALSE, pvp.m);
    for (const DrawItem& d : draws.items) {
      if (!d.mesh || d.queue > 2500) continue;
      if (!pr->AffectsLayer(d.renderer->gameObject().layer())) continue;
      if (!vol.Intersects(d.renderer->bounds())) continue;
      UploadMesh(*d.mesh);
      Mat4 mvp = viewProj * d.model;
      glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, mvp.m);
      glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, d.model.m);
      size_t offset = 0;
      // Counts the indices of the submeshes before this one: sizes of 36 and 12 put submesh 2 at
      // index 48, byte 192.
      for (int k = 0; k < d.submesh; ++k) offset += d.mesh->triangles(k).size();
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.mesh->triangles(d.submesh).size()), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(offset * sizeof(int32_t)));
      ++stats.drawCalls;
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Each turn of the loop takes one mesh or one run of dynamic items and sets program, blending,
// uniforms and texture afresh. Nothing is remembered from the turn before, which is what lets the
// projector and ahead passes change GL state in between.
void GlDevice::Impl::DrawQueue(const RenderQueueBuilder& draws, const Mat4& viewProj, const SceneLighting& lighting,
                               bool shadows, const Mat4& lightVP, RenderStats& stats) {
  const Light* light = lighting.light;
  bool projectorsDone = false;
  for (size_t i = 0; i < draws.items.size();) {
    const DrawItem& d = draws.items[i];
    // Must come before any state of this item is set, as both passes bind programs, textures and
    // vertex arrays of their own.
    if (!projectorsDone && d.queue > 2500) {
      projectorsDone = true;
      DrawProjectors(draws, viewProj, lighting, stats);
      DrawAhead(draws, viewProj, stats);
    }
    Material& mat = *d.material;
    const Shader& sh = mat.shader();
    Program* p = Get(sh.name());
    if (!p) {
      ++i;
      continue;
    }
    glUseProgram(p->id);
    bool opaque = sh.blend() == BlendMode::Opaque;
    // Only the Opaque mode writes depth here; blended items are tested against the depth but leave
    // it alone.
    ApplyBlend(sh.blend(), opaque);
    SetMaterialUniforms(*p, mat);
    Texture* tex = d.texture ? d.texture : mat.mainTexture();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureId(tex));
    if (sh.lit()) {
      // Without a light the uniforms still get defined values: a fixed unit direction, black light
      // and white ambient.
      Vec3 dir = light ? light->direction() : Vec3{0, -0.5f, 1}.normalized();
      Color lc = light ? light->color * light->intensity : Color::Black();
      Color amb = light ? light->ambient : Color::White();
      glUniform3f(p->loc("uLightDir"), dir.x, dir.y, dir.z);
      glUniform4f(p->loc("uLightColor"), lc.r, lc.g, lc.b, 1);
      glUniform4f(p->loc("uAmbient"), amb.r, amb.g, amb.b, 1);
      // Needs both a shadow map drawn for this camera and an item that receives shadows; otherwise
      // unit 1 is left without a texture.
      bool recv = shadows && d.receiveShadows;
      glUniform1f(p->loc("uShadowOn"), recv ? 1.0f : 0.0f);
      glUniform1f(p->loc("uShadowStrength"), light ? light->shadowStrength : 0.0f);
      glUniformMatrix4fv(p->loc("uShadowMatrix"), 1, GL_FALSE, lightVP.m);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, recv ? shadowTex : 0);
      glActiveTexture(GL_TEXTURE0);
    }
    if (d.mesh) {
      UploadMesh(*d.mesh);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      Mat4 mvp = viewProj * d.model;
      glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, mvp.m);
      glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, d.model.m);
      size_t offset = 0;
      for (int k = 0; k < d.submesh; ++k) offset += d.mesh->triangles(k).size();
      const size_t count = d.mesh->triangles(d.submesh).size();
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(offset * sizeof(int32_t)));
      ++stats.drawCalls;
      stats.triangles += static_cast<int>(count / 3);
      ++i;
      continue;
    }
    // A batch: following dynamic draws with the same material and texture.
    size_t j = i + 1;
    uint32_t vertices = packedCount[i];
    while (j < draws.items.size()) {
      const DrawItem& e = draws.items[j];
      if (e.mesh || e.material != d.material || e.texture != d.texture) break;
      // A run from the opaque queues ends at the first transparent item even if material and
      // texture match, because projectors and the ahead quads belong between the two.
      if (!projectorsDone && e.queue > 2500 && d.queue <= 2500) break;
      vertices += packedCount[j];
      ++j;
    }
    // The counts leave out quads that went ahead, so a run whose quads all did sums to 0 and needs
    // no draw.
    if (vertices > 0) {
      // A mesh drawn earlier leaves culling on, while quads are to show from both sides.
      glDisable(GL_CULL_FACE);
      glBindVertexArray(dynVao);
      Mat4 identity;
      glUniformMatrix4fv(p->loc("uMVP"), 1, GL_FALSE, viewProj.m);
      glUniformMatrix4fv(p->loc("uModel"), 1, GL_FALSE, identity.m);
      // Quads of the batch lie one after another in the packed buffer.
      size_t firstQuad = packedStart[i] / 4;
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices / 4 * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(firstQuad * 6 * sizeof(uint32_t)));
      ++stats.drawCalls;
      ++stats.batches;
      stats.triangles += static_cast<int>(vertices / 2);
    }
    i = j;
  }
  // Reached when no item lies above 2500. `ahead` is empty then, as only items above 2500 can
  // enter it, so DrawAhead is not needed.
  if (!projectorsDone) DrawProjectors(draws, viewProj, lighting, stats);
}

}  // namespace engine::gl
