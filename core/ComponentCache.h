#pragma once

// The component T of an object, kept between look-ups: asked again only
// when the object is another one, the remembered component is gone, or the
// object had none and the object world has changed shape since (components
// added, removed, enabled or disabled move GameObject::hierarchyVersion,
// which never repeats a value).

#include <cstdint>

#include "engine/core/GameObject.h"

namespace cragway {

template <typename T>
class ComponentCache {
 public:
  T* Get(engine::GameObject* g) {
    if (!g) return nullptr;
    if (g == owner_) {
      if (T* c = component_.get(); c && &c->gameObject() == g) return c;
      if (!found_ && version_ == engine::GameObject::hierarchyVersion()) return nullptr;
    }
    T* c = g->GetComponent<T>();
    owner_ = g;
    component_.reset(c);
    found_ = c != nullptr;
    version_ = engine::GameObject::hierarchyVersion();
    return c;
  }
  T* Get(const engine::Ref<engine::GameObject>& go) { return Get(go.get()); }

 private:
  const engine::GameObject* owner_ = nullptr;
  engine::Ref<T> component_;
  uint64_t version_ = 0;
  bool found_ = false;
};

}  // namespace cragway
