/*
 * Carries objects and components through their lives and keeps the table of component types by
 * name. Enabling registers hooks with the Runtime, schedules the start if it is still due, then
 * calls OnEnable; disabling withdraws the hooks, stops the coroutines, then calls OnDisable.
 * Exceptions from these two callbacks are logged, so the state change stands.
 */
#include "engine/core/Component.h"

#include <atomic>
#include <map>
#include <mutex>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace engine {

// ---- Object ----

namespace {
std::atomic<uint64_t> g_nextId{1};
}

Object::Object() : instanceId_(g_nextId.fetch_add(1, std::memory_order_relaxed)) {}

Object::~Object() { severRefs(); }

const std::shared_ptr<detail::RefBlock>& Object::lifeline() {
  // The block is made on first request, so an object nobody refers to costs no allocation.
  if (!lifeline_) {
    lifeline_ = std::make_shared<detail::RefBlock>();
    lifeline_->target = this;
  }
  return lifeline_;
}

void Object::severRefs() {
  if (lifeline_) {
    // The target is cleared before this share is dropped, because other holders can keep the block
    // alive and must find null in it.
    lifeline_->target = nullptr;
    lifeline_.reset();
  }
}

void Object::Destroy(Object* object, float delaySeconds) {
  if (!object) return;
  Runtime::Get().scheduleDestroy(object, delaySeconds);
}

void Object::DestroyImmediate(Object* object) {
  if (!object) return;
  Runtime::Get().destroyNow(object);
}

// ---- Component ----

Component::Component() = default;
Component::~Component() {
  // A slot of zero or more means the Runtime still lists this component, so it must be withdrawn
  // before its memory goes.
  if (startSlot_ >= 0) Runtime::Get().forgetStart(this);
  if (hookSlot_[0] >= 0 || hookSlot_[1] >= 0 || hookSlot_[2] >= 0) Runtime::Get().unregisterHooks(this);
}

Transform& Component::transform() const { return gameObject_->transform(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(const std::string& t) const { return gameObject_->CompareTag(t); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::setEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  if (gameObject_) gameObject_->touchHierarchy();
  else GameObject::TouchHierarchy();
  // Without an active game object, or once destroyed, only the flag changes and no callback runs.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || destroyed_) return;
  if (value) enterEnabledState();
  else leaveEnabledState();
}

void Component::enterEnabledState() {
  if (inEnabledState_) return;
  // Set before OnEnable runs, so that a component disabling itself there passes through
  // leaveEnabledState in full.
  inEnabledState_ = true;
  Runtime& rt = Runtime::Get();
  rt.registerHooks(this);
  if (!started_) rt.scheduleStart(this);
  if (type().has(HookOnEnable)) {
    try {
      OnEnable();
    } catch (const std::exception& e) {
      Log::Error(type().name() + ".OnEnable failed: " + e.what());
    }
  }
}

void Component::leaveEnabledState() {
  if (!inEnabledState_) return;
  inEnabledState_ = false;
  Runtime& rt = Runtime::Get();
  rt.unregisterHooks(this);
  StopAllCoroutines();
  if (type().has(HookOnDisable)) {
    try {
      OnDisable();
    } catch (const std::exception& e) {
      Log::Error(type().name() + ".OnDisable failed: " + e.what());
    }
  }
}

Coroutine Component::StartCoroutine(Routine routine) {
  if (!isActiveAndEnabled()) {
    Log::Error("Coroutine couldn't be started because " + gameObject_->name() + " is inactive or disabled");
    return {};
  }
  return Runtime::Get().startRoutine(this, std::move(routine));
}

void Component::StopCoroutine(const Coroutine& coroutine) {
  if (auto s = coroutine.state())
    if (s->owner == this) Runtime::Get().stopRoutine(s.get());
}

void Component::StopAllCoroutines() {
  // The loop walks a list of its own, so changes to routines_ while routines are being stopped
  // cannot disturb it.
  auto list = std::move(routines_);
  routines_.clear();
  for (RoutineState* s : list) {
    s->owner = nullptr;
    Runtime::Get().stopRoutine(s);
  }
}

namespace {
// The callable is taken by value so that it lives in the coroutine's frame during the wait.
// Disabling the component stops the routine, and the call is then dropped.
Routine InvokeAfter(std::function<void()> fn, float seconds) {
  co_await WaitForSeconds{seconds};
  fn();
}
}  // namespace

void Component::Invoke(std::function<void()> fn, float seconds) { StartCoroutine(InvokeAfter(std::move(fn), seconds)); }

// ---- ComponentType registry ----

namespace {
std::map<std::string, const ComponentType*>& TypeTable() {
  static std::map<std::string, const ComponentType*> table;
  return table;
}
}  // namespace

const ComponentType* ComponentType::Find(const std::string& name) {
  auto& t = TypeTable();
  auto it = t.find(name);
  return it == t.end() ? nullptr : it->second;
}

void ComponentType::Register(const ComponentType& type) {
  auto& t = TypeTable();
  auto [it, inserted] = t.emplace(type.name(), &type);
  // Registering the same type again is harmless. A different type under a used name is logged, and
  // the first one stays.
  if (!inserted && it->second != &type) Log::Error("Component type registered twice: " + type.name());
}

std::vector<const ComponentType*> ComponentType::All() {
  std::vector<const ComponentType*> out;
  // The map yields the types sorted by name, whatever the order of registration.
  for (auto& [k, v] : TypeTable()) out.push_back(v);
  return out;
}

}  // namespace engine
