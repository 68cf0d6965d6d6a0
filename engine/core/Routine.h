// Routines: C++20 coroutines resumed by the frame loop.
//
//   Routine Blink(Light* l) {
//     while (true) { l->toggle(); co_await WaitForSeconds{0.5f}; }
//   }
//   component->StartCoroutine(Blink(light));
//
// A routine may await: NextFrame, WaitForSeconds (game time, stops while the
// time scale is 0), WaitForSecondsRealtime, WaitForEndOfFrame, WaitUntil /
// WaitWhile (a predicate checked each frame), another Routine (runs nested,
// the caller continues when it ends), a started Coroutine, or an
// AsyncOperation (scene loads, web requests).
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace engine {

class Component;
struct RoutineState;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    std::coroutine_handle<> continuation;  // the awaiting parent routine, if nested
    RoutineState* state = nullptr;         // the started chain this frame belongs to
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  Handle release() { return std::exchange(h_, {}); }

  // Awaiting a routine runs it nested inside the caller's chain.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  explicit Routine(Handle h) : h_(h) {}
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

enum class WaitKind { None, NextFrame, GameTime, RealTime, EndOfFrame, Until };

// Scheduler entry for one started routine and the routines nested in it.
struct RoutineState {
  Routine::Handle root;
  Routine::Handle leaf;  // the innermost routine, resumed next
  Component* owner = nullptr;
  WaitKind wait = WaitKind::None;
  double until = 0;
  uint64_t frame = 0;
  std::function<bool()> predicate;
  bool running = false;
  bool finished = false;  // ran to its end
  bool stopped = false;   // stopped, or failed with an exception

  ~RoutineState();
  bool over() const { return finished || stopped; }
};

// Handle to a started routine: tells whether it is over; awaitable.
class Coroutine {
 public:
  Coroutine() = default;
  explicit Coroutine(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool done() const {
    auto s = state_.lock();
    return !s || s->over();
  }
  bool valid() const { return !state_.expired(); }
  std::shared_ptr<RoutineState> state() const { return state_.lock(); }

  bool await_ready() const noexcept { return done(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}

 private:
  std::weak_ptr<RoutineState> state_;
};

namespace detail {
void SetWait(Routine::Handle h, WaitKind kind, double until = 0, std::function<bool()> pred = {});
}

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::SetWait(h, WaitKind::NextFrame); }
  void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::SetWait(h, WaitKind::EndOfFrame); }
  void await_resume() const noexcept {}
};

struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Routine::Handle h) const { detail::SetWait(h, WaitKind::Until, 0, predicate); }
  void await_resume() const noexcept {}
};

struct WaitWhile {
  std::function<bool()> predicate;
  bool await_ready() const { return !predicate(); }
  void await_suspend(Routine::Handle h) const {
    auto p = predicate;
    detail::SetWait(h, WaitKind::Until, 0, [p] { return !p(); });
  }
  void await_resume() const noexcept {}
};

// Something that completes later on the main thread (scene load, web request).
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool isDone() const = 0;
  virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

template <class T>
struct AsyncAwaiter {
  std::shared_ptr<T> op;
  bool await_ready() const { return !op || op->isDone(); }
  void await_suspend(Routine::Handle h) const {
    auto o = op;
    detail::SetWait(h, WaitKind::Until, 0, [o] { return o->isDone(); });
  }
  std::shared_ptr<T> await_resume() const noexcept { return op; }
};

template <class T, class = std::enable_if_t<std::is_base_of_v<AsyncOperation, T>>>
AsyncAwaiter<T> operator co_await(std::shared_ptr<T> op) {
  return {std::move(op)};
}

}  // namespace engine
