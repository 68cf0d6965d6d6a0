/*
 * Removes objects through the engine, either on a call or after a delay.
 */
#include "world/DestroyScript.h"

namespace cragway {

using namespace engine;

void DestroyScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("objectToDestroy", objectToDestroy);
}

void DestroyScript::Destroy() {
  // The reference may be unset or its object already gone; the call then does nothing.
  if (GameObject* g = objectToDestroy.get()) Object::Destroy(g);
}

void DestroyScriptAfterTime::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("timeTillDestroy", timeTillDestroy);
}

void DestroyScriptAfterTime::Start() { Object::Destroy(&gameObject(), timeTillDestroy); }

ENGINE_REGISTER_COMPONENT(DestroyScript)
ENGINE_REGISTER_COMPONENT(DestroyScriptAfterTime)

}  // namespace cragway
