// Sending an event to an object's handler components.
//
//   ExecuteEvents::Execute(button, data, &IPointerClickHandler::OnPointerClick);
//
// Execute calls every enabled, active component of `target` that implements
// the handler; ExecuteHierarchy walks up from `target` to the first object
// that has such a component and calls it there. Handlers may destroy objects
// or components: each is checked again before its call.
#pragma once

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

class ExecuteEvents {
 public:
  template <class H>
  static bool CanHandle(const GameObject* go) {
    if (!go || !go->activeInHierarchy()) return false;
    for (size_t i = 0; i < go->componentCount(); ++i) {
      Component& c = go->componentAt(i);
      if (c.isActiveAndEnabled() && !c.destroyPending() && dynamic_cast<H*>(&c)) return true;
    }
    return false;
  }

  // The object that would handle H for `go`: itself or its first ancestor that can.
  template <class H>
  static GameObject* GetEventHandler(GameObject* go) {
    for (GameObject* g = go; g; g = g->parent())
      if (CanHandle<H>(g)) return g;
    return nullptr;
  }

  template <class H, class D>
  static bool Execute(GameObject* target, D& data, void (H::*method)(D&)) {
    if (!target || !target->activeInHierarchy()) return false;
    std::vector<Ref<Component>> handlers;
    for (size_t i = 0; i < target->componentCount(); ++i) {
      Component& c = target->componentAt(i);
      if (dynamic_cast<H*>(&c)) handlers.emplace_back(&c);
    }
    bool any = false;
    for (auto& ref : handlers) {
      Component* c = ref.get();
      if (!c || c->destroyPending() || !c->isActiveAndEnabled()) continue;
      (dynamic_cast<H*>(c)->*method)(data);
      any = true;
    }
    return any;
  }

  template <class H, class D>
  static GameObject* ExecuteHierarchy(GameObject* root, D& data, void (H::*method)(D&)) {
    GameObject* handler = GetEventHandler<H>(root);
    if (handler) Execute(handler, data, method);
    return handler;
  }
};

}  // namespace engine
