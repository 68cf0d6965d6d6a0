/*
 * Start goes through the direct children only and overwrites the first texture set of each child's
 * mesh with the second.
 */
#include "world/SwapChildUVs.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace cragway {

using namespace engine;

void SwapChildUVs::Start() {
  Transform& t = transform();
  for (size_t i = 0; i < t.childCount(); ++i) {
    auto* filter = t.GetChild(i)->gameObject().GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh()) continue;
    Mesh* m = filter->mesh();  // the child's own copy
    const std::vector<Vec2> second = m->uv(1);
    // A mesh without a full second set, one entry per vertex, keeps its first look.
    if (!second.empty() && second.size() == m->vertices().size()) m->setUV(0, second);
  }
}

ENGINE_REGISTER_COMPONENT(SwapChildUVs)

}  // namespace cragway
