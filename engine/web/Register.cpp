/*
 * Registers the core and then the web system, guarded by a static flag.
 */
#include "engine/web/Register.h"

#include "engine/core/Register.h"

namespace engine {

void RegisterWeb() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::RegisterCore();

  RegisterWebSystem();
}

}  // namespace engine
