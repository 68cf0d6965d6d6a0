/*
 * Runs the engine's registration functions, then registers the component types of the game's core,
 * at most once per process however often it is called.
 */
#include "core/Register.h"

#include "core/GameManagerImpl.h"
#include "core/Intro.h"
#include "core/SceneLoader.h"
#include "core/VehicleIdentity.h"
#include "engine/anim/Register.h"
#include "engine/core/Component.h"
#include "engine/core/Register.h"
#include "engine/render/Register.h"
#include "engine/ui/Register.h"

namespace cragway {

void RegisterCore() {
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a nested call returns at once.
  registered = true;
  engine::RegisterCore();
  engine::RegisterRender();
  engine::RegisterAnim();
  engine::RegisterUi();

  engine::ComponentType::Register(GameManagerImpl::StaticType());
  engine::ComponentType::Register(Intro::StaticType());
  engine::ComponentType::Register(SceneLoader::StaticType());
  engine::ComponentType::Register(VehicleIdentity::StaticType());
}

}  // namespace cragway
