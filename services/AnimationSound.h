#pragma once

// Lets an animation play sounds: its "PlaySound" events play one of `clips`
// (the event's integer picks it) through the audio service, while this
// component is enabled.

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/ClipSampler.h"
#include "engine/audio/AudioFields.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace cragway {

class AnimationSound final : public engine::Component, public engine::IAnimationEventHandler {
  ENGINE_COMPONENT(AnimationSound)

  // Animation events carry a function name and an integer, so the clips an
  // animation may play are listed here and the event names one by index.
  std::vector<std::shared_ptr<engine::AudioClip>> clips;

  // Plays `clip` once at full volume when enabled; nothing when disabled.
  void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);

  void OnAnimationEvent(const std::string& function, int value) override;
  void Reflect(engine::Fields& f) override;
};

}  // namespace cragway
