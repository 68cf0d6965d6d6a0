// Applying clips to objects: ClipSampler resolves a clip's curves against an
// object tree once and then writes sampled values; AnimationEvents sends a
// clip's events to handlers on the animated object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Event.h"

namespace engine {

// Implemented by components that take animation events (on the object that
// carries the Animator or Animation).
class IAnimationEventHandler {
 public:
  virtual ~IAnimationEventHandler() = default;
  virtual void OnAnimationEvent(const std::string& function, int value) = 0;
};

class ClipSampler {
 public:
  // Resolves every curve of `clip` below `root`; curves whose object,
  // component or field is missing are logged once and skipped.
  void Bind(GameObject& root, std::shared_ptr<const AnimationClip> clip);
  void Sample(float time);
  const AnimationClip* clip() const { return clip_.get(); }

 private:
  enum class Kind { Active, LocalPosition, LocalScale, LocalEuler, Enabled, Float, Int, Bool, Floats };
  struct Binding {
    Kind kind;
    int component = 0;  // axis or colour channel
    Ref<GameObject> object;
    Ref<Component> owner;  // for reflected fields
    void* field = nullptr;
    const AnimationCurve* curve = nullptr;
  };
  std::shared_ptr<const AnimationClip> clip_;
  std::vector<Binding> bindings_;
};

// Sends the events of `clip` whose time lies in (from, to] to `target`'s
// handlers and to `extra`; `from` below 0 takes in events at time 0. A looping
// clip's window may wrap (from > to). Stops early when `alive` reads false
// (the sender was destroyed or disabled by a handler).
void SendAnimationEvents(const AnimationClip& clip, float from, float to, GameObject& target,
                         Event<const std::string&, int>* extra, const std::function<bool()>& alive);
void SendAnimationEvent(const AnimationEventSpec& e, GameObject& target, Event<const std::string&, int>* extra);

}  // namespace engine
