/*
 * Clears an object's children from the last to the first, so a removal cannot shift the indexes
 * still to visit.
 */
#include "menus/TransformExtension.h"

#include "engine/core/GameObject.h"

namespace cragway {

void TransformExtension::DestroyChildren(engine::Transform& transform) {
  engine::GameObject& parent = transform.gameObject();
  for (size_t i = parent.childCount(); i-- > 0;) {
    engine::GameObject& child = parent.child(i);
    child.SetActive(false);
    engine::Object::Destroy(&child);
  }
}

}  // namespace cragway
