/*
 * Registers the Transform component type, the first time RegisterCore is called; later calls do
 * nothing.
 */
#include "engine/core/Register.h"

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

void RegisterCore() {
  static bool registered = false;
  if (registered) return;
  registered = true;

  ComponentType::Register(Transform::StaticType());
}

}  // namespace engine
