// Registers the libraries a test or benchmark executable links, in the order
// the game's main does. The build defines CRAGWAY_REGISTER_<LIBRARY> for each
// library the executable links; each Register function registers the
// libraries below it first.
#pragma once

#ifdef CRAGWAY_REGISTER_ENGINE_CORE
#include "engine/core/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_INPUT
#include "engine/input/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_PHYSICS2D
#include "engine/physics2d/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_RENDER
#include "engine/render/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_ANIM
#include "engine/anim/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_UI
#include "engine/ui/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_AUDIO
#include "engine/audio/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_WEB
#include "engine/web/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_CORE
#include "core/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_SERVICES
#include "services/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_ONLINE
#include "online/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_VEHICLES
#include "vehicles/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_GHOSTS
#include "ghosts/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_WORLD
#include "world/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_ADS
#include "ads/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_LEVEL
#include "level/Register.h"
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_MENUS
#include "menus/Register.h"
#endif

namespace cragway::test {

// Calls the Register function of each library whose macro the build defines, engine libraries
// first and the game's own after them. The same macro guards a library's include above and its
// call here, so a new library needs both blocks, with the call placed where the order requires it.
// With no macro defined the body is empty and the call does nothing.
inline void RegisterLinkedLibraries() {
#ifdef CRAGWAY_REGISTER_ENGINE_CORE
  // A library can be reached by its own call and again through one that builds on it, so the
  // Register functions have to bear repeated calls.
  engine::RegisterCore();
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_INPUT
  engine::RegisterInput();
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_PHYSICS2D
  engine::RegisterPhysics2D();
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_RENDER
  engine::RegisterRender();
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_ANIM
  engine::RegisterAnim();
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_UI
  engine::RegisterUi();
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_AUDIO
  engine::RegisterAudio();
#endif
#ifdef CRAGWAY_REGISTER_ENGINE_WEB
  engine::RegisterWeb();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_CORE
  // Both namespaces have a RegisterCore; the qualifier keeps this one apart from
  // engine::RegisterCore, which has its own macro and may be compiled in without it.
  cragway::RegisterCore();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_SERVICES
  cragway::RegisterServices();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_ONLINE
  cragway::RegisterOnline();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_VEHICLES
  cragway::RegisterVehicles();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_GHOSTS
  cragway::RegisterGhosts();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_WORLD
  cragway::RegisterWorld();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_ADS
  cragway::RegisterAds();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_LEVEL
  cragway::RegisterLevel();
#endif
#ifdef CRAGWAY_REGISTER_CRAGWAY_MENUS
  // Stays last, after the libraries registered above; a call moved ahead of them would depart from
  // the order of the game's main.
  cragway::RegisterMenus();
#endif
}

}  // namespace cragway::test
