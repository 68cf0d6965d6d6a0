// Component: the unit of behaviour attached to a GameObject.
//
// Every hook is optional. A type's overridden hooks are detected once, when
// its type is first asked for (ENGINE_COMPONENT in the class body,
// ENGINE_REGISTER_COMPONENT in its source file), and only components that
// override a per-frame hook are put in that hook's call list. Hooks must be
// public or protected.
//
// Scenes name component types: each library's Register function (for
// example engine::RegisterPhysics2D) lists its types with
// ComponentType::Register, and main calls those functions in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class GameObject;
class Transform;
class Fields;
class Collision2D;
class Collider2D;
class Joint2D;
class ComponentType;

// Bits of the hooks a component type overrides.
enum Hook : uint32_t {
  HookAwake = 1u << 0,
  HookOnEnable = 1u << 1,
  HookOnDisable = 1u << 2,
  HookStart = 1u << 3,
  HookFixedUpdate = 1u << 4,
  HookUpdate = 1u << 5,
  HookLateUpdate = 1u << 6,
  HookOnDestroy = 1u << 7,
  HookCollision = 1u << 8,  // any of the collision enter/stay/exit hooks
  HookTrigger = 1u << 9,    // any of the trigger enter/stay/exit hooks
  HookJointBreak = 1u << 10,
  HookVisibility = 1u << 11,  // OnBecameVisible / OnBecameInvisible
  HookWillRender = 1u << 12,
  HookApplicationPause = 1u << 13,
  HookApplicationFocus = 1u << 14,
  HookApplicationQuit = 1u << 15,
};
using HookMask = uint32_t;

class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;

  // A disabled component gets no hooks but Awake and OnDestroy.
  bool enabled() const { return enabled_; }
  void setEnabled(bool value);
  bool isActiveAndEnabled() const;

  virtual const ComponentType& type() const = 0;

  // Lists the authored fields (for loading, cloning and dumps). Overrides call
  // their base class's Reflect first.
  virtual void Reflect(Fields&) {}

  // Convenience lookups on the owning object.
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(const std::string& tag) const;

  // Routines: run at once until their first wait, then resumed by the frame
  // loop. They stop when this component is disabled or destroyed.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(const Coroutine& coroutine);
  void StopAllCoroutines();

  // Calls `fn` after `seconds` of game time (a routine under the hood).
  void Invoke(std::function<void()> fn, float seconds);

  // ---- hooks ----
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter2D(const Collision2D&) {}
  virtual void OnCollisionStay2D(const Collision2D&) {}
  virtual void OnCollisionExit2D(const Collision2D&) {}
  virtual void OnTriggerEnter2D(Collider2D&) {}
  virtual void OnTriggerStay2D(Collider2D&) {}
  virtual void OnTriggerExit2D(Collider2D&) {}
  virtual void OnJointBreak2D(Joint2D&) {}
  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}
  virtual void OnWillRenderObject() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

 protected:
  Component();

 private:
  friend class GameObject;
  friend class Runtime;
  friend class SceneIO;
  friend class SceneIOAccess;

  void enterEnabledState();  // OnEnable + hook lists
  void leaveEnabledState();  // OnDisable + hook lists + routines

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool inEnabledState_ = false;
  bool destroyed_ = false;
  int32_t hookSlot_[3] = {-1, -1, -1};  // fixed, update, late
  int32_t startSlot_ = -1;               // in the runtime's pending-start list
  std::vector<RoutineState*> routines_;
};

// ---- type registry ----

using ComponentFactory = Component* (*)();

class ComponentType {
 public:
  ComponentType(std::string name, ComponentFactory factory, HookMask hooks, const std::type_info& info)
      : name_(std::move(name)), factory_(factory), hooks_(hooks), info_(&info) {}
  const std::string& name() const { return name_; }
  HookMask hooks() const { return hooks_; }
  bool has(Hook h) const { return (hooks_ & h) != 0; }
  bool isAbstract() const { return factory_ == nullptr; }
  Component* create() const { return factory_ ? factory_() : nullptr; }
  const std::type_info& info() const { return *info_; }

  // Registered types by name; null when unknown.
  static const ComponentType* Find(const std::string& name);
  static void Register(const ComponentType& type);
  static std::vector<const ComponentType*> All();

 private:
  std::string name_;
  ComponentFactory factory_;
  HookMask hooks_;
  const std::type_info* info_;
};

namespace detail {
template <class Derived, class Base>
constexpr bool Differs() {
  return !std::is_same_v<Derived, Base>;
}
template <class T>
Component* Make() {
  if constexpr (std::is_abstract_v<T>) {
    return nullptr;
  } else {
    return new T();
  }
}
template <class T>
ComponentFactory FactoryOf() {
  if constexpr (std::is_abstract_v<T>) return nullptr;
  else return &Make<T>;
}
}  // namespace detail

#define ENGINE_DETAIL_HOOK(T, fn, bit) \
  (::engine::detail::Differs<decltype(&T::fn), decltype(&::engine::Component::fn)>() ? (bit) : 0u)

// Place at the top of a component's class body. Leaves access public.
#define ENGINE_COMPONENT(T)                                                                          \
 public:                                                                                             \
  static const ::engine::ComponentType& StaticType();                                                \
  const ::engine::ComponentType& type() const override { return StaticType(); }                      \
  static ::engine::HookMask DetectHooks() {                                                          \
    using ::engine::Hook;                                                                            \
    return ENGINE_DETAIL_HOOK(T, Awake, Hook::HookAwake) | ENGINE_DETAIL_HOOK(T, OnEnable, Hook::HookOnEnable) |       \
           ENGINE_DETAIL_HOOK(T, OnDisable, Hook::HookOnDisable) | ENGINE_DETAIL_HOOK(T, Start, Hook::HookStart) |     \
           ENGINE_DETAIL_HOOK(T, FixedUpdate, Hook::HookFixedUpdate) |                              \
           ENGINE_DETAIL_HOOK(T, Update, Hook::HookUpdate) | ENGINE_DETAIL_HOOK(T, LateUpdate, Hook::HookLateUpdate) | \
           ENGINE_DETAIL_HOOK(T, OnDestroy, Hook::HookOnDestroy) |                                  \
           ENGINE_DETAIL_HOOK(T, OnCollisionEnter2D, Hook::HookCollision) |                         \
           ENGINE_DETAIL_HOOK(T, OnCollisionStay2D, Hook::HookCollision) |                          \
           ENGINE_DETAIL_HOOK(T, OnCollisionExit2D, Hook::HookCollision) |                          \
           ENGINE_DETAIL_HOOK(T, OnTriggerEnter2D, Hook::HookTrigger) |                             \
           ENGINE_DETAIL_HOOK(T, OnTriggerStay2D, Hook::HookTrigger) |                              \
           ENGINE_DETAIL_HOOK(T, OnTriggerExit2D, Hook::HookTrigger) |                              \
           ENGINE_DETAIL_HOOK(T, OnJointBreak2D, Hook::HookJointBreak) |                            \
           ENGINE_DETAIL_HOOK(T, OnBecameVisible, Hook::HookVisibility) |                           \
           ENGINE_DETAIL_HOOK(T, OnBecameInvisible, Hook::HookVisibility) |                         \
           ENGINE_DETAIL_HOOK(T, OnWillRenderObject, Hook::HookWillRender) |                        \
           ENGINE_DETAIL_HOOK(T, OnApplicationPause, Hook::HookApplicationPause) |                  \
           ENGINE_DETAIL_HOOK(T, OnApplicationFocus, Hook::HookApplicationFocus) |                  \
           ENGINE_DETAIL_HOOK(T, OnApplicationQuit, Hook::HookApplicationQuit);                     \
  }                                                                                                  \
                                                                                                     \
 public:

// Place in the component's source file, in the class's namespace. Defines
// T::StaticType(); the library's Register function makes the type known to
// scenes by name.
#define ENGINE_REGISTER_COMPONENT(T)                                                              \
  const ::engine::ComponentType& T::StaticType() {                                                \
    static const ::engine::ComponentType type(#T, ::engine::detail::FactoryOf<T>(), T::DetectHooks(), \
                                              typeid(T));                                         \
    return type;                                                                                  \
  }

}  // namespace engine
