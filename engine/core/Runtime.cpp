/*
 * Drives the world frame by frame: advances the clocks, runs component hooks and systems, resumes
 * routines, then applies destroys and scene changes. Components sit in per-hook lists and a
 * pending-start list and remember their index in each, so they can leave without a search. Leaving
 * puts a null in the entry that is squeezed out later, because a pass may be walking the list.
 * Scheduled destroys and scene requests are queued and carried out after the end-of-frame hooks.
 */
#include "engine/core/Runtime.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/AssetFiles.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Services.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
// A function-local static exists from its first use, so modules may register even during static
// initialisation.
std::vector<Runtime::SystemFactory>& Factories() {
  static std::vector<Runtime::SystemFactory> f;
  return f;
}

constexpr int kFixed = 0, kUpdate = 1, kLate = 2;
constexpr Hook kListHooks[3] = {HookFixedUpdate, HookUpdate, HookLateUpdate};
}  // namespace

Runtime::Runtime() = default;

Runtime& Runtime::Get() {
  static Runtime* rt = new Runtime();  // lives for the process; Reset empties it
  return *rt;
}

// Before the first frame the factory is only stored, and ensureSystems calls it later; afterwards
// it is also called here. Either way it runs once.
void Runtime::RegisterSystem(SystemFactory factory) {
  Factories().push_back(factory);
  // A module registered after the first frame still gets its system.
  Runtime& rt = Get();
  if (rt.systemsMade_)
    if (auto s = factory()) rt.AddSystem(std::move(s));
}

void Runtime::AddSystem(std::unique_ptr<System> system) {
  systems_.push_back(std::move(system));
  std::stable_sort(systems_.begin(), systems_.end(),
                   [](const auto& a, const auto& b) { return a->order() < b->order(); });
}

void Runtime::ensureSystems() {
  if (systemsMade_) return;
  systemsMade_ = true;
  for (auto& f : Factories())
    if (auto s = f()) AddSystem(std::move(s));
}

// ---- hook lists ----

void Runtime::registerHooks(Component* c) {
  HookMask hooks = c->type().hooks();
  for (int k = 0; k < 3; ++k) {
    if (!(hooks & kListHooks[k]) || c->hookSlot_[k] >= 0) continue;
    c->hookSlot_[k] = static_cast<int32_t>(lists_[k].items.size());
    lists_[k].items.push_back(c);
    lists_[k].idle.push_back(0);
  }
}

void Runtime::setUpdateIdle(Component* c, bool idle) {
  int32_t slot = c->hookSlot_[kUpdate];
  if (slot >= 0) lists_[kUpdate].idle[static_cast<size_t>(slot)] = idle ? 1 : 0;
}

void Runtime::unregisterHooks(Component* c) {
  for (int k = 0; k < 3; ++k) {
    int32_t slot = c->hookSlot_[k];
    if (slot < 0) continue;
    // The entry is nulled rather than erased: erasing would shift the indexes other components
    // hold and upset a running pass.
    lists_[k].items[static_cast<size_t>(slot)] = nullptr;
    lists_[k].idle[static_cast<size_t>(slot)] = 0;
    ++lists_[k].holes;
    c->hookSlot_[k] = -1;
  }
}

void Runtime::compact(int which) {
  HookList& l = lists_[which];
  // Closes the gaps in order: [A, null, B] becomes [A, B] and B's slot goes from 2 to 1. This must
  // not happen during a pass (depth above 0), whose index would then skip entries.
  if (l.holes == 0 || l.depth > 0) return;
  size_t out = 0;
  for (size_t i = 0; i < l.items.size(); ++i) {
    Component* c = l.items[i];
    if (!c) continue;
    c->hookSlot_[which] = static_cast<int32_t>(out);
    l.idle[out] = l.idle[i];
    l.items[out++] = c;
  }
  l.items.resize(out);
  l.idle.resize(out);
  l.holes = 0;
}

size_t Runtime::updateListSize() const { return lists_[kUpdate].items.size() - lists_[kUpdate].holes; }

void Runtime::runList(int which) {
  HookList& l = lists_[which];
  ++l.depth;
  const size_t n = l.items.size();  // components enabled during the pass wait for the next one
  // Entries are read by index since a hook may append and reallocate the vector. Components not
  // yet started are passed over, so Update cannot precede Start.
  for (size_t i = 0; i < n; ++i) {
    Component* c = l.items[i];
    if (!c || l.idle[i] || !c->started_) continue;
    try {
      switch (which) {
        case kFixed: c->FixedUpdate(); break;
        case kUpdate: c->Update(); break;
        default: c->LateUpdate(); break;
      }
    } catch (const std::exception& e) {
      Log::Error(c->type().name() + " failed: " + e.what());
    }
  }
  --l.depth;
  compact(which);
}

void Runtime::scheduleStart(Component* c) {
  if (c->startSlot_ >= 0) return;
  c->startSlot_ = static_cast<int32_t>(pendingStarts_.size());
  pendingStarts_.push_back(c);
}

void Runtime::forgetStart(Component* c) {
  if (c->startSlot_ < 0) return;
  if (static_cast<size_t>(c->startSlot_) < pendingStarts_.size()) pendingStarts_[static_cast<size_t>(c->startSlot_)] = nullptr;
  c->startSlot_ = -1;
}

void Runtime::runStarts() {
  if (pendingStarts_.empty()) return;
  // Start may enable further components; they start in the same pass.
  for (size_t i = 0; i < pendingStarts_.size(); ++i) {
    Component* c = pendingStarts_[i];
    if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
    // Set before the call, so a Start that throws is not tried again and the component still gets
    // its updates.
    c->started_ = true;
    if (c->type().has(HookStart)) {
      try {
        c->Start();
      } catch (const std::exception& e) {
        Log::Error(c->type().name() + ".Start failed: " + e.what());
      }
    }
  }
  // Components disabled before their Start keep waiting.
  size_t out = 0;
  // Started and forgotten entries are dropped only now and the rest renumbered; the loop above
  // needs stable indexes.
  for (size_t i = 0; i < pendingStarts_.size(); ++i) {
    Component* c = pendingStarts_[i];
    if (!c) continue;
    if (c->started_) {
      c->startSlot_ = -1;
      continue;
    }
    c->startSlot_ = static_cast<int32_t>(out);
    pendingStarts_[out++] = c;
  }
  pendingStarts_.resize(out);
}

// ---- routines ----

Coroutine Runtime::startRoutine(Component* owner, Routine routine) {
  // The state takes ownership of the frame and destroys it in its destructor. An empty Routine
  // gives an empty Coroutine.
  Routine::Handle h = routine.release();
  if (!h) return {};
  auto state = std::make_shared<RoutineState>();
  state->root = state->leaf = h;
  state->owner = owner;
  // Must precede resume: the first co_await records its wait through this pointer.
  h.promise().state = state.get();
  routines_.push_back(state);
  owner->routines_.push_back(state.get());
  state->running = true;
  h.resume();  // runs to its first wait
  state->running = false;
  if (state->over() && state->owner) {
    auto& list = state->owner->routines_;
    std::erase(list, state.get());
    state->owner = nullptr;
  }
  return Coroutine(state);
}

// Only marks the chain and unlinks it from its owner, so a routine may stop itself while running.
void Runtime::stopRoutine(RoutineState* state) {
  if (!state) return;
  state->stopped = true;
  if (state->owner) {
    std::erase(state->owner->routines_, state);
    state->owner = nullptr;
  }
  // The frame is destroyed when the scheduler next reaps (never while it runs).
}

void Runtime::resumeRoutines(bool endOfFrame) {
  const size_t n = routines_.size();
  const uint64_t frame = Time::frameCount();
  const double now = Time::time_;
  const double real = Time::realtimeSinceStartup();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    // Most routines are not due: look at them without taking a reference
    // (an atomic count on every routine twice a frame); one that runs or
    // evaluates its condition is held until it is done.
    const RoutineState* peek = routines_[i].get();
    if (peek->over() || peek->running) continue;
    bool ready = false;
    switch (peek->wait) {
      case WaitKind::EndOfFrame: ready = endOfFrame; break;
      // A NextFrame wait set during Update of frame 10 is stamped 10, so the pass later in that
      // frame skips it and frame 11 resumes it.
      case WaitKind::NextFrame: ready = !endOfFrame && peek->frame < frame; break;
      case WaitKind::GameTime: ready = !endOfFrame && now >= peek->until; break;
      case WaitKind::RealTime: ready = !endOfFrame && real >= peek->until; break;
      case WaitKind::Until: ready = !endOfFrame; break;  // its condition is asked below
      case WaitKind::None: ready = !endOfFrame; break;
    }
    if (!ready) continue;
    std::shared_ptr<RoutineState> s = routines_[i];
    if (s->wait == WaitKind::Until) {
      try {
        ready = s->predicate && s->predicate();
      } catch (const std::exception& e) {
        ready = false;
        Log::Error(std::string("Routine wait condition failed: ") + e.what());
        stopRoutine(s.get());
      }
    }
    // Asked again because the condition itself may have stopped the routine.
    if (!ready || s->over()) continue;
    // Cleared before resuming, since the routine's next co_await writes the new wait into the same
    // fields.
    s->wait = WaitKind::None;
    s->predicate = nullptr;
    s->running = true;
    s->leaf.resume();
    s->running = false;
    if (s->over() && s->owner) {
      std::erase(s->owner->routines_, s.get());
      s->owner = nullptr;
    }
  }
  reapRoutines();
}

void Runtime::reapRoutines() {
  // A running routine is spared even when stopped, because dropping its state could destroy the
  // frame being executed.
  std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& s) { return s->over() && !s->running; });
}

// ---- destroying ----

void Runtime::scheduleDestroy(Object* o, float delay) {
  // The delay counts game time, so it stands still while the time scale is 0. The object is not
  // marked pending until it falls due.
  if (delay > 0) {
    delayedDestroys_.push_back({Ref<Object>(o), Time::time_ + delay});
    return;
  }
  if (o->destroyPending_) return;
  o->destroyPending_ = true;
  if (auto* g = dynamic_cast<GameObject*>(o)) g->touchHierarchy();
  else if (auto* c = dynamic_cast<Component*>(o); c && c->gameObject_) c->gameObject_->touchHierarchy();
  else GameObject::TouchHierarchy();
  if (auto* g = dynamic_cast<GameObject*>(o)) g->forEachDescendant([](GameObject& d) { d.destroyPending_ = true; });
  destroyQueue_.emplace_back(o);
}

void Runtime::destroyNow(Object* o) {
  if (auto* g = dynamic_cast<GameObject*>(o)) {
    if (g->prototype_ && g->scene_ == nullptr && !g->parent_) return;  // templates die with their cache
    // Order matters: mark the tree as pending, run the destroy hooks while everything is still
    // attached, sever the refs, then detach and delete.
    g->forEachDescendant([](GameObject& d) { d.destroyPending_ = true; });
    g->runDestroyHooks();
    // Sever refs now: other objects' OnDestroy may have looked at them, but
    // from here on they read as null.
    g->forEachDescendant([](GameObject& d) {
      d.severRefs();
      for (auto& c : d.components_) c->severRefs();
    });
    std::unique_ptr<GameObject> owned;
    if (g->parent_) owned = g->parent_->detachChild(g);
    else if (g->scene_) owned = g->scene_->detachRoot(g);
    // `owned` deletes the tree here; an object owned by nobody is leaked on purpose
    // rather than freed twice.
    return;
  }
  if (auto* c = dynamic_cast<Component*>(o)) {
    if (dynamic_cast<Transform*>(c)) {
      Log::Error("A Transform cannot be destroyed; destroy its GameObject");
      return;
    }
    if (c->destroyed_) return;
    c->leaveEnabledState();
    // Set before OnDestroy, so a nested destroyNow on this component returns early.
    c->destroyed_ = true;
    if (c->gameObject_) c->gameObject_->touchHierarchy();
    else GameObject::TouchHierarchy();
    if (c->awoken_ && c->type().has(HookOnDestroy)) {
      try {
        c->OnDestroy();
      } catch (const std::exception& e) {
        Log::Error(c->type().name() + ".OnDestroy failed: " + e.what());
      }
    }
    c->severRefs();
    c->gameObject_->removeDeadComponents();
  }
}

void Runtime::runDestroys() {
  const double now = Time::time_;
  for (size_t i = 0; i < delayedDestroys_.size();) {
    if (delayedDestroys_[i].time <= now) {
      if (Object* o = delayedDestroys_[i].target.get()) scheduleDestroy(o, 0);
      delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // OnDestroy may destroy more; keep going until the queue is empty.
  while (!destroyQueue_.empty()) {
    // The batch is taken out first, because destroyNow can queue more while it is walked.
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    // An entry can read as null when an earlier one took its object along, such as a child
    // destroyed with its parent.
    for (auto& r : queue)
      if (Object* o = r.get()) destroyNow(o);
  }
}

// ---- scenes ----

Scene& Runtime::keptScene() {
  if (!kept_) {
    scenes_.push_back(std::make_unique<Scene>("DontDestroyOnLoad"));
    kept_ = scenes_.back().get();
  }
  return *kept_;
}

Scene& Runtime::createScene(const std::string& name) {
  scenes_.push_back(std::make_unique<Scene>(name));
  return *scenes_.back();
}

void Runtime::destroyScene(Scene* s) {
  while (s->rootCount() > 0) destroyNow(&s->root(s->rootCount() - 1));
  s->loaded_ = false;
  if (active_ == s) active_ = nullptr;
  if (kept_ == s) kept_ = nullptr;
  std::erase_if(scenes_, [s](const auto& u) { return u.get() == s; });
  // When the active scene is gone, the first remaining scene other than the kept one takes over;
  // with none left, active_ stays null.
  if (!active_)
    for (auto& sc : scenes_)
      if (sc.get() != kept_) {
        active_ = sc.get();
        break;
      }
}

void Runtime::queueSceneLoad(std::shared_ptr<SceneLoadOperation> op) { sceneLoads_.push_back(std::move(op)); }

void Runtime::queueSceneUnload(const std::string& name) { sceneUnloads_.push_back(name); }

void Runtime::runSceneOps() {
  for (const std::string& name : std::exchange(sceneUnloads_, {}))
    if (Scene* s = SceneManager::GetSceneByName(name); s && s != kept_) destroyScene(s);

  // Loads requested during activation land in the emptied queue and wait for the next run.
  auto ops = std::exchange(sceneLoads_, {});
  std::vector<std::shared_ptr<SceneLoadOperation>> later;
  for (auto& op : ops) {
    if (!op->data_) {
      op->data_ = SceneManager::Read(op->name_);
      if (!op->data_) {
        op->failed_ = true;
        op->done_ = true;
        op->progress_ = 1;
        continue;
      }
      op->progress_ = 0.9f;
      // A load that is not immediate is read in one run and activated in a later one, resting at
      // 0.9 while allowSceneActivation is false.
      if (!op->immediate_) {
        later.push_back(op);
        continue;
      }
    }
    if (!op->allowSceneActivation) {
      later.push_back(op);
      continue;
    }
    Scene* scene = SceneManager::Activate(op->name_, *op->data_, op->mode_);
    op->failed_ = !scene->loadedWhole();
    op->data_.reset();
    op->progress_ = 1;
    op->done_ = true;
  }
  for (auto& op : later) sceneLoads_.push_back(op);
}

// ---- the frame ----

void Runtime::Frame(double realSeconds) {
  ensureSystems();
  // A negative time becomes 0 and a long hitch is cut: with a maximum of 0.1, a 2 s stall advances
  // game time by 0.1 s at time scale 1. simulatedRealtime_ still receives the full 2 s.
  float unscaled = static_cast<float>(std::min<double>(std::max(realSeconds, 0.0), Time::maximumDelta_));
  Time::unscaledDelta_ = unscaled;
  Time::delta_ = unscaled * Time::timeScale_;
  Time::unscaledTime_ += unscaled;
  Time::time_ += Time::delta_;
  Time::simulatedRealtime_ += realSeconds;
  ++Time::frameCount_;

  for (auto& s : systems_) s->OnPoll();
  runStarts();

  const double fixed = Time::fixedDelta_;
  // Fixed steps catch up with game time: with a step of 0.02, fixedTime_ 0 and time_ 0.05, two
  // steps run and 0.01 is carried over. The 1e-7 keeps rounding from pushing a due step into the
  // next frame.
  while (Time::fixedTime_ + fixed <= Time::time_ + 1e-7) {
    Time::fixedTime_ += fixed;
    Time::inFixedStep_ = true;
    runList(kFixed);
    for (auto& s : systems_) s->OnFixedStep(static_cast<float>(fixed));
    Time::inFixedStep_ = false;
    runStarts();
  }

  runList(kUpdate);
  resumeRoutines(false);
  // Components enabled by Update or a routine start here, in time for this frame's LateUpdate.
  runStarts();
  runList(kLate);
  for (auto& s : systems_) s->OnRender();

  resumeRoutines(true);
  for (auto& s : systems_) s->OnEndOfFrame();
  runDestroys();
  runSceneOps();
}

void Runtime::Run(uint64_t maxFrames, double fixedDelta, const std::function<double()>& frameSource) {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  // A maxFrames of 0 means no limit. A positive fixedDelta takes precedence over frameSource, and
  // the steady clock is the fallback.
  for (uint64_t n = 0; (maxFrames == 0 || n < maxFrames) && !Application::quitRequested(); ++n) {
    double dt;
    if (fixedDelta > 0) {
      dt = fixedDelta;
    } else if (frameSource) {
      dt = frameSource();
    } else {
      auto now = Clock::now();
      dt = std::chrono::duration<double>(now - last).count();
      last = now;
    }
    Frame(dt);
  }
}

// ---- reset ----

void Runtime::resetWorld() {
  // Marked first, so a Coroutine handle asked from OnDestroy during the teardown already reports
  // done.
  for (auto& s : routines_) s->stopped = true;
  // Destroy scenes back to front; the kept scene last.
  while (!scenes_.empty()) {
    Scene* s = scenes_.back().get();
    if (s == kept_ && scenes_.size() > 1) s = scenes_[scenes_.size() - 2].get();
    destroyScene(s);
  }
  // Freed after the scenes, because components hold raw pointers to these states in their
  // routines_.
  routines_.clear();
  for (auto& l : lists_) {
    l.items.clear();
    l.idle.clear();
    l.holes = 0;
    l.depth = 0;
  }
  pendingStarts_.clear();
  destroyQueue_.clear();
  delayedDestroys_.clear();
  sceneLoads_.clear();
  sceneUnloads_.clear();
  active_ = nullptr;
  kept_ = nullptr;
  // Systems are kept, not remade: systemsMade_ stays true, so state they hold about the old world
  // has to go in OnReset.
  for (auto& s : systems_) s->OnReset();
}

void Runtime::Reset() {
  Runtime& rt = Get();
  rt.resetWorld();
  Services::Reset();  // after the world: objects being destroyed may still call their services
  Prefab::ClearCache();
  AssetFiles::NextWorld();  // shared assets are checked against their files again
  Time::Reset();
  Time::simulatedClock_ = Application::isHeadless();
  Application::clearQuit();
}

}  // namespace engine
