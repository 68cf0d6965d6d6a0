#include "vehicles/Register.h"

#include "core/Register.h"
#include "engine/audio/Register.h"
#include "engine/core/Component.h"
#include "engine/physics2d/Register.h"
#include "engine/render/Register.h"
#include "services/Register.h"
#include "vehicles/AxleScript.h"
#include "vehicles/CarScript.h"
#include "vehicles/DestroyAfter.h"
#include "vehicles/HatMesh.h"
#include "vehicles/HeadCollisionScript.h"
#include "vehicles/HovercraftCushion.h"
#include "vehicles/HovercraftScript.h"
#include "vehicles/RustyScript.h"
#include "vehicles/SuspensionScript.h"

namespace cragway {

void RegisterVehicles() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::RegisterPhysics2D();
  engine::RegisterRender();
  engine::RegisterAudio();
  cragway::RegisterCore();
  cragway::RegisterServices();

  engine::ComponentType::Register(AxleScript::StaticType());
  engine::ComponentType::Register(CarScript::StaticType());
  engine::ComponentType::Register(DestroyAfter::StaticType());
  engine::ComponentType::Register(HatMesh::StaticType());
  engine::ComponentType::Register(HeadCollisionScript::StaticType());
  engine::ComponentType::Register(HovercraftCushion::StaticType());
  engine::ComponentType::Register(HovercraftScript::StaticType());
  engine::ComponentType::Register(RustyScript::StaticType());
  engine::ComponentType::Register(SuspensionScript::StaticType());
}

}  // namespace cragway
