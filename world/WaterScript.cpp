/*
 * Turns the pool's rectangle into a drawn mesh and a trigger area that lifts bodies. Build makes
 * the mesh first, then sets the effector's force and drag from the reflected fields, and finishes
 * with the trigger box.
 */
#include "world/WaterScript.h"

#include "engine/core/GameObject.h"
#include "engine/physics2d/AreaEffector2D.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/render/Mesh.h"

namespace cragway {

using namespace engine;

void WaterScript::Reflect(Fields& f) {
  LiquidScript::Reflect(f);
  f.field("forceMagnitude", forceMagnitude).field("drag", drag);
}

std::shared_ptr<Mesh> WaterScript::BuildMesh(const Rect& r, float width) {
  const float h = width / 2, x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
  auto mesh = std::make_shared<Mesh>();
  // The front edge is stored twice, so RecalculateNormals does not blend the top's normals with
  // the front's.
  mesh->setVertices({{x0, y1, h}, {x0, y1, -h}, {x1, y1, h}, {x1, y1, -h},
                     {x0, y1, -h}, {x0, y0, -h}, {x1, y1, -h}, {x1, y0, -h}});
  // Both faces meet at v = 0.5; u runs 0 to 1 whatever the pool's length, so longer pools stretch
  // the texture.
  mesh->setUV(0, {{0, 1}, {0, 0.5f}, {1, 1}, {1, 0.5f}, {0, 0.5f}, {0, 0}, {1, 0.5f}, {1, 0}});
  // Top strip, then front face.
  mesh->setTriangles({0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7});
  mesh->RecalculateNormals();
  return mesh;
}

void WaterScript::Build() {
  auto mesh = BuildMesh(rect, width);
  mesh->name = gameObject().name();
  UseMesh(std::move(mesh));

  auto* area = GetComponent<AreaEffector2D>();
  // An effector already present is reused.
  if (!area) area = gameObject().AddComponent<AreaEffector2D>();
  area->setUseColliderMask(false);
  area->forceAngle = 90;  // straight up
  area->forceMagnitude = forceMagnitude;
  area->drag = drag;
  // At each collider, not the body's centre: the push can also turn a body.
  area->forceTarget = EffectorForceTarget2D::Collider;

  UseTriggerBox();
}

ENGINE_REGISTER_COMPONENT(WaterScript)

}  // namespace cragway
