/*
 * Sets up the slab once, in Awake, reusing the mesh filter, renderer and box collider the object
 * already has and adding those it lacks.
 */
#include "world/IceScript.h"

#include "engine/core/GameObject.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "world/WaterScript.h"

namespace cragway {

using namespace engine;

void IceScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("rect", rect).field("width", width).field("material", material).field("physicsMaterial", physicsMaterial);
}

void IceScript::Awake() {
  auto mesh = WaterScript::BuildMesh(rect, width);
  mesh->name = gameObject().name();
  auto* filter = GetComponent<MeshFilter>();
  if (!filter) filter = gameObject().AddComponent<MeshFilter>();
  filter->setMesh(std::move(mesh));
  auto* renderer = GetComponent<MeshRenderer>();
  if (!renderer) renderer = gameObject().AddComponent<MeshRenderer>();
  // Without a material the renderer keeps whatever it already had.
  if (material) renderer->setSharedMaterials({material});

  auto* box = GetComponent<BoxCollider2D>();
  if (!box) box = gameObject().AddComponent<BoxCollider2D>();
  box->setSize({rect.width, rect.height});
  // The offset is the centre of the rectangle: the default one, from (-1,-1) and 2 by 1, gives
  // (0,-0.5). An existing box is resized as well.
  box->setOffset({rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f});
  box->setIsTrigger(false);
  box->setSharedMaterial(physicsMaterial);
}

ENGINE_REGISTER_COMPONENT(IceScript)

}  // namespace cragway
