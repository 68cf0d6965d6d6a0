/*
 * Enters the 2D physics component types in the engine's type registry and then sets up what runs
 * them. Core registration comes first, the types follow, and the layer names and the physics
 * system come last. A function-local flag is the only state, and it lets later calls return
 * without touching the registry again.
 */
#include "engine/physics2d/Register.h"

#include "engine/core/Component.h"
#include "engine/core/Register.h"
#include "engine/physics2d/AreaEffector2D.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/BuoyancyEffector2D.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/Effector2D.h"
#include "engine/physics2d/FixedJoint2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/PhysicsLayers.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics2d/SpringJoint2D.h"

namespace engine {

void RegisterPhysics2D() {
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a call that arrives while registration is still running also
  // returns at once.
  registered = true;
  engine::RegisterCore();

  // The list is alphabetical and names shared bases such as Collider2D and Effector2D beside the
  // concrete types.
  ComponentType::Register(AnchoredJoint2D::StaticType());
  ComponentType::Register(AreaEffector2D::StaticType());
  ComponentType::Register(BoxCollider2D::StaticType());
  ComponentType::Register(BuoyancyEffector2D::StaticType());
  ComponentType::Register(CircleCollider2D::StaticType());
  ComponentType::Register(Collider2D::StaticType());
  ComponentType::Register(EdgeCollider2D::StaticType());
  ComponentType::Register(Effector2D::StaticType());
  ComponentType::Register(FixedJoint2D::StaticType());
  ComponentType::Register(HingeJoint2D::StaticType());
  ComponentType::Register(Joint2D::StaticType());
  ComponentType::Register(PlatformEffector2D::StaticType());
  ComponentType::Register(PolygonCollider2D::StaticType());
  ComponentType::Register(Rigidbody2D::StaticType());
  ComponentType::Register(SpringJoint2D::StaticType());

  PhysicsLayers::RegisterNames();
  RegisterPhysicsSystem();
}

}  // namespace engine
