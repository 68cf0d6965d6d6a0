/*
 * Collects one camera's draws as items with their sort values copied in, and packs vertex colours.
 * The items hold raw pointers, so renderers, materials, meshes and textures must outlive the list.
 */
#include "engine/render/DrawList.h"

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace engine {

uint32_t PackColor(Color c) {
  // Adding 0.5 rounds to nearest: 0.5 becomes 128, so (1, 0.5, 0, 1) packs to 0xff0080ff.
  auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

void RenderQueueBuilder::AddMesh(const Renderer& r, Material* m, const Mesh& mesh, int submesh, const Mat4& model,
                                 float depth) {
  DrawItem d;
  d.renderer = &r;
  d.material = m;
  d.mesh = &mesh;
  d.submesh = submesh;
  d.model = model;
  d.queue = m->renderQueue();
  d.sortingLayer = r.sortingLayerID;
  d.sortingOrder = r.sortingOrder;
  d.depth = depth;
  d.castShadows = r.shadowCastingMode != ShadowCastingMode::Off;
  d.receiveShadows = r.receiveShadows;
  items.push_back(d);
}

DrawItem& RenderQueueBuilder::BeginQuads(const Renderer& r, Material* m, Texture* texture, float depth) {
  DrawItem d;
  d.renderer = &r;
  d.material = m;
  d.texture = texture;
  d.firstVertex = static_cast<uint32_t>(vertices.size());
  d.queue = m->renderQueue();
  d.sortingLayer = r.sortingLayerID;
  d.sortingOrder = r.sortingOrder;
  d.depth = depth;
  d.castShadows = false;
  d.receiveShadows = false;
  items.push_back(d);
  // The reference points into items, so call EndQuads before adding another item, which may
  // reallocate them. With 8 vertices stored, firstVertex is 8, and four pushes give a count of 4.
  return items.back();
}

}  // namespace engine
