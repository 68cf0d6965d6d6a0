#pragma once

// Passes an animation's "OnAnimationEvent" events (with their integer tag)
// to the listeners of `onEvent`, bound by whoever places the component.

#include <string>

#include "engine/anim/ClipSampler.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace cragway {

class AnimationEventListener final : public engine::Component, public engine::IAnimationEventHandler {
  ENGINE_COMPONENT(AnimationEventListener)

  using AnimationEvent = engine::Event<int>;
  AnimationEvent onEvent;

  void OnAnimationEvent(int tag) { onEvent.Invoke(tag); }
  void OnAnimationEvent(const std::string& function, int value) override;
};

}  // namespace cragway
