/*
 * Moves control through chains of nested routines and records what each chain waits for. Awaiting
 * a child makes it the leaf and runs it at once; when it ends, the parent becomes the leaf and
 * continues. Timed and condition waits go through SetWait, which fills the RoutineState the
 * scheduler reads.
 */
#include "engine/core/Routine.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  RoutineState* s = p.state;
  if (p.continuation) {
    // Back to the parent; it owns this frame and destroys it when its await ends.
    if (s) s->leaf = Handle::from_address(p.continuation.address());
    // An exception in a child sets stopped, so the parent is not resumed and the whole chain ends.
    if (s && s->stopped) return std::noop_coroutine();
    return p.continuation;
  }
  if (s) s->finished = true;
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine failed: ") + e.what());
  } catch (...) {
    Log::Error("Routine failed with an unknown exception");
  }
  if (state) state->stopped = true;
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  auto& child = h_.promise();
  child.continuation = parent;
  child.state = parent.promise().state;
  if (child.state) child.state->leaf = h_;
  return h_;
}

RoutineState::~RoutineState() {
  // Nested frames go with the root: an awaited Routine temporary lives in its parent's frame.
  if (root) root.destroy();
}

void Coroutine::await_suspend(Routine::Handle h) const {
  auto weak = state_;
  // Holding the state weakly keeps nothing alive; a state already gone counts as over.
  detail::SetWait(h, WaitKind::Until, 0, [weak] {
    auto s = weak.lock();
    return !s || s->over();
  });
}

namespace detail {
void SetWait(Routine::Handle h, WaitKind kind, double until, std::function<bool()> pred) {
  RoutineState* s = h.promise().state;
  if (!s) return;
  s->leaf = h;
  s->wait = kind;
  s->until = until;
  s->frame = Time::frameCount();
  s->predicate = std::move(pred);
}
}  // namespace detail

void WaitForSeconds::await_suspend(Routine::Handle h) const {
  detail::SetWait(h, WaitKind::GameTime, Time::time() + seconds);
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  detail::SetWait(h, WaitKind::RealTime, Time::realtimeSinceStartup() + seconds);
}

}  // namespace engine
