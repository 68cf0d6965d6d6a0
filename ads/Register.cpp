/*
 * Registers the advertising components on top of the services library and gives the intro its hook
 * for starting the advertising.
 */
#include "ads/Register.h"

#include "ads/FreeGiftScript.h"
#include "ads/MonetizationManager.h"
#include "ads/MonetizationManagerImpl.h"
#include "core/Intro.h"
#include "engine/core/Component.h"
#include "services/Register.h"

namespace cragway {

void RegisterAds() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterServices();
  engine::ComponentType::Register(MonetizationManagerImpl::StaticType());
  engine::ComponentType::Register(FreeGiftScript::StaticType());
  // Only stored here: the manager is first asked for when the hook runs.
  Intro::startAdvertising = [] { MonetizationManager::Initialize(); };
}

}  // namespace cragway
