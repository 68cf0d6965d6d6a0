/*
 * Enters the vehicle component types into the engine's type registry through one function that may
 * be called repeatedly. The engine modules come first, then core and services, then the vehicles'
 * own types.
 */
#include "vehicles/Register.h"

#include "core/Register.h"
#include "engine/audio/Register.h"
#include "engine/core/Component.h"
#include "engine/physics2d/Register.h"
#include "engine/render/Register.h"
#include "engine/anim/Register.h"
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
#include "vehicles/BlobShadowProjector.h"
#include "vehicles/BoatAnimControl.h"
#include "vehicles/DirtBikeScript.h"
#include "vehicles/HeadlightsOnOff.h"
#include "vehicles/Lights.h"
#include "vehicles/VibratingPartScript.h"

namespace cragway {

void RegisterVehicles() {
  static bool registered = false;
  if (registered) return;
  // Raised before the work, so a call that leads back here returns at once. It is a plain bool, so
  // first calls from several threads would need a lock outside.
  registered = true;
  // The vehicle components refer to engine types, such as the Rigidbody2D and ParticleSystem of a
  // cushion, so the engine modules are registered before them.
  engine::RegisterPhysics2D();
  engine::RegisterRender();
  engine::RegisterAudio();
  engine::RegisterAnim();
  cragway::RegisterCore();
  cragway::RegisterServices();

  // StaticType() is asked of the class itself, so each class listed needs its header included
  // above.
  engine::ComponentType::Register(AxleScript::StaticType());
  engine::ComponentType::Register(CarScript::StaticType());
  engine::ComponentType::Register(DestroyAfter::StaticType());
  engine::ComponentType::Register(HatMesh::StaticType());
  engine::ComponentType::Register(HeadCollisionScript::StaticType());
  engine::ComponentType::Register(HovercraftCushion::StaticType());
  engine::ComponentType::Register(HovercraftScript::StaticType());
  engine::ComponentType::Register(RustyScript::StaticType());
  engine::ComponentType::Register(SuspensionScript::StaticType());
  // Vehicle details.
  engine::ComponentType::Register(DirtBikeScript::StaticType());
  engine::ComponentType::Register(Lights::StaticType());
  engine::ComponentType::Register(HeadlightsOnOff::StaticType());
  engine::ComponentType::Register(VibratingPartScript::StaticType());
  engine::ComponentType::Register(BoatAnimControl::StaticType());
  engine::ComponentType::Register(BlobShadowProjector::StaticType());
}

}  // namespace cragway
