/*
 * Registers the engine core first, then input's polling system, once per process.
 */
#include "engine/input/Register.h"

#include "engine/core/Register.h"

namespace engine {

void RegisterInput() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::RegisterCore();

  RegisterInputSystem();
}

}  // namespace engine
