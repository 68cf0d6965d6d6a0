#pragma once

// The generic singleton behind every service facade (GameManager,
// AudioManager, ...): one instance of I, created on first use from an
// optional template, or as a new object carrying the default component type
// D. The host object is named after the instance's type and kept across
// scene loads. Creation and template changes happen under one lock.
// Runtime::Reset forgets the template with the world (it sits in a service
// slot), so every run, and every test, starts from the default type.
//
// A facade derives from ManagerWrapper<I, D> and forwards to instance().

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Services.h"

namespace cragway {

template <class I, class D>
class ManagerWrapper {
  static_assert(std::is_base_of_v<I, D> || std::is_same_v<I, D>, "the default type must be an I");
  static_assert(std::is_base_of_v<engine::Component, D>, "the default type must be a component");

 public:
  // An instance exists and has not been destroyed.
  static bool HasInstance() {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    return static_cast<bool>(_instance);
  }

  // Destroys the current instance's object (if any) and makes later
  // instances from `prefab`: a template by name, or a live object to copy.
  static void SetPrefab(const engine::PrefabRef& prefab) { Replace(Template(prefab)); }
  static void SetPrefab(const engine::Prefab& prefab) { Replace(Template(engine::PrefabRef{prefab.name()})); }
  static void SetPrefab(engine::GameObject* live) { Replace(live ? Template(engine::Ref<engine::GameObject>(live)) : Template()); }

 protected:
  // The instance, created on first request.
  static I& instance() {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    if (I* existing = _instance.get()) return *existing;
    // Creating the component runs its Awake, which must not ask for the
    // instance again: that would make a second one.
    if (_creating) throw std::logic_error("a manager was asked for while it is being created");
    _creating = true;
    try {
      I* made = Create();
      _creating = false;
      return *made;
    } catch (...) {
      _creating = false;
      throw;
    }
  }

 private:
  using Template = std::variant<std::monostate, engine::PrefabRef, engine::Ref<engine::GameObject>>;

  static engine::ServiceSlot<Template>& TemplateSlot() {
    static engine::ServiceSlot<Template> slot([]() -> engine::ServiceHandle<Template> { return std::make_shared<Template>(); });
    return slot;
  }

  static I* Create() {
    engine::GameObject* host = nullptr;
    const Template prefab = TemplateSlot().get();  // a copy: Awake may register another
    if (auto* ref = std::get_if<engine::PrefabRef>(&prefab)) {
      if (const engine::Prefab* p = ref->get()) host = engine::Instantiate(*p);
    } else if (auto* live = std::get_if<engine::Ref<engine::GameObject>>(&prefab)) {
      if (engine::GameObject* original = live->get()) host = engine::Instantiate(*original);
    }
    if (!host) host = engine::GameObject::Create(TypeNameOf<D>());
    I* inst = host->GetComponent<I>();
    if (!inst) inst = host->AddComponent<D>();
    auto* component = dynamic_cast<engine::Component*>(inst);
    host->setName(component ? component->type().name() : TypeNameOf<D>());
    engine::GameObject::DontDestroyOnLoad(host);
    _instance = inst;
    return inst;
  }

  static void Replace(Template t) {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    if (I* existing = _instance.get()) {
      if (auto* c = dynamic_cast<engine::Component*>(existing)) engine::Object::Destroy(&c->gameObject());
    }
    _instance.reset();
    TemplateSlot().set(std::make_shared<Template>(std::move(t)));
  }

  template <class T>
  static std::string TypeNameOf() {
    return T::StaticType().name();
  }

  static inline engine::Ref<I> _instance;
  static inline std::recursive_mutex _lock;
  static inline bool _creating = false;
};

}  // namespace cragway
