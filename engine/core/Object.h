// Base of everything that lives in a scene (game objects and components), and
// Ref<T>, the weak handle that everyone but the owner holds.
//
// Ownership: a scene owns its root objects, an object owns its children and
// components. A Ref never owns; it reads as null once its target has been
// destroyed (after the end of the frame for Destroy, at once for
// DestroyImmediate), so "if it still exists" checks are honest.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
// Shared by an object and the refs to it; the object clears `target` when it dies.
struct RefBlock {
  Object* target = nullptr;
};
}  // namespace detail

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  uint64_t instanceId() const { return instanceId_; }

  // True from the moment Destroy was called on this object or an ancestor.
  bool destroyPending() const { return destroyPending_; }

  // Schedules destruction at the end of the frame (after `delaySeconds` of game time when > 0).
  static void Destroy(Object* object, float delaySeconds = 0);
  // Destroys at once. Not legal on an object whose hook is running further up the stack.
  static void DestroyImmediate(Object* object);

  // The block shared with refs; made on first use.
  const std::shared_ptr<detail::RefBlock>& lifeline();

 protected:
  Object();
  // Clears every ref to this object; called by the owner just before deletion.
  void severRefs();

 private:
  friend class Runtime;
  friend class GameObject;
  friend class Component;
  std::shared_ptr<detail::RefBlock> lifeline_;
  uint64_t instanceId_;
  bool destroyPending_ = false;
};

// Weak reference. T is any Object type, or an interface implemented by one
// (the pointer is kept as T* so interfaces need no cast on access).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT: a null ref converts from nullptr
  Ref(T* target) { reset(target); }  // NOLINT: implicit like a pointer
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) {  // NOLINT
    reset(other.get());
  }

  T* get() const { return block_ && block_->target ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }  // NOLINT: reads like a pointer

  void reset(T* target = nullptr) {
    ptr_ = target;
    if (!target) {
      block_.reset();
      return;
    }
    Object* obj;
    if constexpr (std::is_base_of_v<Object, T>) {
      obj = const_cast<Object*>(static_cast<const Object*>(target));
    } else {
      obj = dynamic_cast<Object*>(target);
    }
    block_ = obj ? obj->lifeline() : nullptr;
    if (!block_) ptr_ = nullptr;
  }

  template <class U>
  bool operator==(const Ref<U>& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

 private:
  std::shared_ptr<detail::RefBlock> block_;
  T* ptr_ = nullptr;
};

}  // namespace engine
