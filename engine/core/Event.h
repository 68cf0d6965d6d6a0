// Event<Args...>: a list of listeners invoked in the order they were added.
//
// AddListener returns an id for RemoveListener. Listeners may add or remove
// listeners (themselves included) while the event is being invoked: removed
// ones are not called any more in that invocation, added ones only from the
// next one. Copying an event copies its listeners (clones of components keep
// code-bound listeners as they are).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = uint32_t;

  Id AddListener(Listener fn) {
    Id id = ++lastId_;
    entries_.push_back({id, std::move(fn)});
    return id;
  }
  // False when no listener has that id.
  bool RemoveListener(Id id) {
    for (auto& e : entries_)
      if (e.id == id && e.fn) {
        e.fn = nullptr;
        compact();
        return true;
      }
    return false;
  }
  void RemoveAllListeners() {
    for (auto& e : entries_) e.fn = nullptr;
    compact();
  }
  size_t listenerCount() const {
    size_t n = 0;
    for (const auto& e : entries_) n += e.fn ? 1 : 0;
    return n;
  }

  void Invoke(Args... args) {
    ++depth_;
    // Listeners added during the call are beyond `end` and wait for the next one.
    const size_t end = entries_.size();
    for (size_t i = 0; i < end && i < entries_.size(); ++i) {
      if (!entries_[i].fn) continue;
      Listener fn = entries_[i].fn;  // the entry may be cleared by the call
      fn(args...);
    }
    --depth_;
    compact();
  }

 private:
  struct Entry {
    Id id;
    Listener fn;
  };
  void compact() {
    if (depth_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return !e.fn; });
  }
  std::vector<Entry> entries_;
  Id lastId_ = 0;
  int depth_ = 0;
};

}  // namespace engine
