/*
 * Connects an object's mesh to the draw list. The renderer finds the filter on its own object,
 * culls by the mesh bounds and queues one entry for each sub-mesh that has triangles and a
 * material.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(MeshFilter)
ENGINE_REGISTER_COMPONENT(MeshRenderer)

Mesh* MeshFilter::mesh() {
  if (!mesh_) {
    mesh_ = std::make_shared<Mesh>();
    own_ = true;
  } else if (!own_) {
    // The shared mesh is cloned once, before the caller can edit it, so other filters using it see
    // no change.
    mesh_ = mesh_->Clone();
    own_ = true;
  }
  return mesh_.get();
}

const Mesh* MeshRenderer::drawnMesh() const {
  if (!filter_) filter_ = GetComponent<MeshFilter>();
  return filter_ ? filter_->sharedMesh().get() : nullptr;
}

const Bounds& MeshRenderer::cullingBounds() const {
  const Mesh* m = drawnMesh();
  return CachedWorldBounds(m ? &m->bounds() : nullptr);
}

void MeshRenderer::Collect(RenderQueueBuilder& out, const Camera& camera) {
  const Mesh* m = drawnMesh();
  const auto& mats = sharedMaterials();
  if (!m || mats.empty() || m->vertices().empty()) return;
  const Mat4& model = transform().localToWorldMatrix();
  const Transform& ct = camera.transform();
  float depth = Vec3::Dot(bounds().center - ct.position(), ct.forward());
  int n = m->subMeshCount();
  for (int i = 0; i < n; ++i) {
    // With two materials, sub-mesh 4 takes index min(4, 1) = 1. The empty check above keeps this
    // index from becoming -1.
    Material* mat = mats[static_cast<size_t>(std::min<int>(i, static_cast<int>(mats.size()) - 1))].get();
    if (!mat || m->triangles(i).empty()) continue;
    out.AddMesh(*this, mat, *m, i, model, depth);
  }
}

}  // namespace engine
