/*
 * Registers the online client's two component types behind a run-once flag, which is set before
 * the library calls so that even a nested call returns at once.
 */
#include "online/Register.h"

#include "core/Register.h"
#include "engine/core/Component.h"
#include "engine/web/Register.h"
#include "online/OnlineClientLink.h"
#include "online/ServerManager.h"
#include "services/Register.h"

namespace cragway {

void RegisterOnline() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::RegisterWeb();
  cragway::RegisterCore();
  cragway::RegisterServices();

  engine::ComponentType::Register(OnlineClientLink::StaticType());
  engine::ComponentType::Register(ServerManager::StaticType());
}

}  // namespace cragway
