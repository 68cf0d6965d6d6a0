/*
 * Schedules its object's removal from Start, so the `lifetime` countdown begins only when the
 * component itself starts.
 */
#include "vehicles/DestroyAfter.h"

#include "engine/core/GameObject.h"

namespace cragway {

using namespace engine;

void DestroyAfter::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("lifetime", lifetime);
}

void DestroyAfter::Start() { Object::Destroy(&gameObject(), lifetime); }

ENGINE_REGISTER_COMPONENT(DestroyAfter)

}  // namespace cragway
