/*
 * Awake builds a four-corner mesh with two texture sets and puts it on the object's filter and
 * renderer, adding either one if it is not there yet.
 */
#include "world/PropQuad.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace cragway {

using namespace engine;

void PropQuad::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("size", size).field("pivot", pivot).field("rect", rect).field("alternateRect", alternateRect);
  f.field("material", material);
}

void PropQuad::Awake() {
  // Size 4 by 3 with pivot (0.5, 0) spans x -2 to 2 and y 0 to 3, so the origin is the middle of
  // the foot.
  const float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y, x1 = x0 + size.x, y1 = y0 + size.y;
  // The corners must come in the order of the vertices below, or the picture twists.
  auto corners = [](const Rect& r) {
    return std::vector<Vec2>{{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
  };
  auto mesh = std::make_shared<Mesh>();
  mesh->name = gameObject().name();
  mesh->setVertices({{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}});
  mesh->setUV(0, corners(rect));
  mesh->setUV(1, corners(alternateRect));
  mesh->setTriangles({0, 2, 1, 1, 2, 3});  // facing the camera (-z)
  mesh->RecalculateNormals();
  auto* filter = GetComponent<MeshFilter>();
  if (!filter) filter = gameObject().AddComponent<MeshFilter>();
  filter->setMesh(std::move(mesh));
  auto* renderer = GetComponent<MeshRenderer>();
  if (!renderer) renderer = gameObject().AddComponent<MeshRenderer>();
  // With no material set, the renderer keeps the list it has.
  if (material) renderer->setSharedMaterials({material});
}

ENGINE_REGISTER_COMPONENT(PropQuad)

}  // namespace cragway
