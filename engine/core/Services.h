// Outside services behind typed slots: one slot per interface, each serving
// the interface's built-in stand-in until a real service (or a test's fake)
// is set in its place.
//
//   Services::Get<IFileDownload>()      the service in force
//   Services::Set<IFileDownload>(fake)  a service in its place; nullptr: the stand-in again
//
// A slot serves, from the top:
//   set       the service in force at run time: the subsystem that provides
//             the real one sets it when it starts, a test sets its fake.
//   stand-in  what the program does without the service (no online client,
//             local files only, ...), made on first use from I::BuiltIn().
//             A library that builds on the interface's owner may provide a
//             stand-in of its own once, at registration (Provide): the
//             program's standing wiring, which Reset keeps.
// Either is held owned (std::shared_ptr) or, for a service that lives on an
// object, as a Ref: once the object is destroyed a set service gives way to
// the stand-in, and a stand-in on an object is made again on its next use.
//
// Runtime::Reset clears every set service and drops the stand-ins made so
// far (the next use makes a fresh one), so everything set at run time is
// gone with the world and a test never restores a service by hand.
//
// The one slot of a type I is Services::Slot<I>(); I names its stand-in with
// a static member BuiltIn() that returns a std::shared_ptr<I> or a Ref<I>.
// Owners keep readable accessors over the slots (the game's
// GameServices::online()). Values that are not services but must
// be cleared with the world too (a service facade's template) keep a
// ServiceSlot<T> of their own.
//
// Main thread only, like the objects the services talk to.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Object.h"

namespace engine {

// What is set into a slot: nothing (the stand-in again), a service the slot
// shares ownership of, or a service on a live object that the slot only
// refers to.
template <class I>
class ServiceHandle {
 public:
  ServiceHandle() = default;
  ServiceHandle(std::nullptr_t) {}  // NOLINT: reads like a null pointer
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, I*>>>
  ServiceHandle(std::shared_ptr<U> owned) : owned_(std::move(owned)) {}  // NOLINT: implicit like a pointer
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, I*>>>
  ServiceHandle(const Ref<U>& live) : live_(live), isLive_(static_cast<bool>(live)) {}  // NOLINT

  // The service, or null when there is none (or its object is gone).
  I* get() const { return isLive_ ? live_.get() : owned_.get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::shared_ptr<I> owned_;
  Ref<I> live_;
  bool isLive_ = false;
};

class ServiceSlotBase {
 public:
  ServiceSlotBase(const ServiceSlotBase&) = delete;
  ServiceSlotBase& operator=(const ServiceSlotBase&) = delete;

  // A service is set and alive: the slot does not serve its stand-in.
  virtual bool isSet() const = 0;

 protected:
  ServiceSlotBase();  // joins the slots that Services::Reset restores
  virtual ~ServiceSlotBase();
  // Back to the stand-in: forget the set service and the stand-in made so far.
  virtual void restore() = 0;

 private:
  friend class Services;
};

template <class T>
class ServiceSlot final : public ServiceSlotBase {
 public:
  using Make = ServiceHandle<T> (*)();

  // `builtIn` makes the stand-in; it must not give null.
  explicit ServiceSlot(Make builtIn) : builtIn_(builtIn), make_(builtIn) {}

  // The set service, else the stand-in (made now when there is none yet, or
  // when the object it lived on is gone).
  T& get() {
    if (T* s = set_.get()) return *s;
    T* standIn = standIn_.get();
    if (!standIn) {
      standIn_ = make_();
      standIn = standIn_.get();
    }
    return *standIn;
  }
  // Puts `service` in force until the next Reset; null serves the stand-in again.
  void set(ServiceHandle<T> service) { set_ = std::move(service); }
  // Registration: `make` makes the stand-in from now on, also after Reset;
  // null returns to the built-in one.
  void provide(Make make) {
    make_ = make ? make : builtIn_;
    standIn_ = nullptr;
  }
  bool isSet() const override { return set_.get() != nullptr; }

 private:
  void restore() override {
    set_ = nullptr;
    standIn_ = nullptr;
  }

  Make builtIn_;
  Make make_;
  ServiceHandle<T> set_;
  ServiceHandle<T> standIn_;
};

// A type that can sit in a slot: it names its built-in stand-in.
template <class I>
concept ServiceInterface = requires {
  { I::BuiltIn() } -> std::convertible_to<ServiceHandle<I>>;
};

class Services {
 public:
  // The one slot of I, made on first use.
  template <ServiceInterface I>
  static ServiceSlot<I>& Slot() {
    static ServiceSlot<I> slot([]() -> ServiceHandle<I> { return I::BuiltIn(); });
    return slot;
  }

  template <ServiceInterface I>
  static I& Get() {
    return Slot<I>().get();
  }
  template <ServiceInterface I>
  static void Set(ServiceHandle<I> service) {
    Slot<I>().set(std::move(service));
  }
  template <ServiceInterface I>
  static bool IsSet() {
    return Slot<I>().isSet();
  }
  // Registration only (see the top of this file).
  template <ServiceInterface I>
  static void Provide(typename ServiceSlot<I>::Make make) {
    Slot<I>().provide(make);
  }

  // Restores every slot to its stand-in; Runtime::Reset calls it once the
  // world is empty.
  static void Reset();
};

}  // namespace engine
