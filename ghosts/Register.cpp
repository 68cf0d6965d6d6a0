/*
 * Registers the ghost component types with the engine after running the physics, render, core and
 * vehicle registrations, and does the whole sequence only on the first call.
 */
#include "ghosts/Register.h"

#include "core/Register.h"
#include "engine/core/Component.h"
#include "engine/physics2d/Register.h"
#include "engine/render/Register.h"
#include "ghosts/GhostManagerImpl.h"
#include "ghosts/GhostVehicle.h"
#include "vehicles/Register.h"

namespace cragway {

void RegisterGhosts() {
  static bool registered = false;
  if (registered) return;
  // Set before the calls below, so that a nested call from one of them returns at once instead of
  // recursing.
  registered = true;
  engine::RegisterPhysics2D();
  engine::RegisterRender();
  cragway::RegisterCore();
  cragway::RegisterVehicles();

  engine::ComponentType::Register(GhostManagerImpl::StaticType());
  engine::ComponentType::Register(GhostRenderer::StaticType());
  engine::ComponentType::Register(GhostVehicle::StaticType());
  engine::ComponentType::Register(GhostVehiclePlayer::StaticType());
  engine::ComponentType::Register(GhostVehicleRecorder::StaticType());
}

}  // namespace cragway
