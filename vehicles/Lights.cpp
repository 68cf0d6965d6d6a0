/*
 * Lists its object tree in Awake so that the first collision can switch it all off.
 */
#include "vehicles/Lights.h"

#include "engine/core/Transform.h"

namespace cragway {

using namespace engine;

void Lights::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("smashHeadlightFX", smashHeadlightFX);
}

void Lights::Awake() {
  childTransform.clear();
  std::vector<Transform*> stack{&transform()};
  // An explicit stack walks the tree; each object is listed before its children, the root first.
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    childTransform.emplace_back(&t->gameObject());
    for (size_t i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i));
  }
}

void Lights::OnCollisionEnter2D(const Collision2D&) {
  if (smashed) return;
  // Raised first, so another contact arriving before the destruction cannot spawn a second effect.
  smashed = true;
  if (const Prefab* fx = smashHeadlightFX.get()) Instantiate(*fx, transform().position(), Quat::Identity());
  for (auto& g : childTransform)
    if (GameObject* o = g.get()) o->SetActive(false);
  Object::Destroy(&gameObject());
}

ENGINE_REGISTER_COMPONENT(Lights)

}  // namespace cragway
