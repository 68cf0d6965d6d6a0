/*
 * Turns an animation event's integer into a clip and plays it through AudioManager.
 */
#include "services/AnimationSound.h"

#include "engine/core/Log.h"
#include "services/AudioManager.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(AnimationSound)

void AnimationSound::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("clips", clips);
}

void AnimationSound::PlaySound(const std::shared_ptr<engine::AudioClip>& clip) {
  // Checked here, so direct calls and animation events both stay quiet while disabled.
  if (!enabled()) return;
  AudioManager::PlaySfxClip(clip, 1.0f);
}

void AnimationSound::OnAnimationEvent(const std::string& function, int value) {
  if (function != "PlaySound") return;
  // With three clips, 0 to 2 pass; -1 or 3 logs a warning.
  if (value < 0 || static_cast<size_t>(value) >= clips.size()) {
    engine::Log::Warning(gameObject().path() + ": no sound " + std::to_string(value) + " for the animation");
    return;
  }
  PlaySound(clips[static_cast<size_t>(value)]);
}

}  // namespace cragway
