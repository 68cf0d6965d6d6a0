// Animation: plays one clip on its object, from the start, when Play is
// called (or when enabled, with playAutomatically). Events go to the object's
// IAnimationEventHandler components; a non-looping clip stops at its end.
#pragma once

#include <memory>
#include <string>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/ClipSampler.h"
#include "engine/core/Component.h"

namespace engine {

class Animation final : public Component {
  ENGINE_COMPONENT(Animation)

  // Name of the clip under assets/animations.
  std::string clipName;
  bool playAutomatically = false;
  Event<const std::string&, int> onAnimationEvent;

  void SetClip(std::shared_ptr<const AnimationClip> clip);
  const AnimationClip* clip();
  // Seconds of the clip (0 without one).
  float length();
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  float time() const { return time_; }

  void Advance(float seconds);

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool EnsureClip();
  std::shared_ptr<const AnimationClip> clip_;
  std::string loadedName_;
  bool loadFailed_ = false;
  bool playing_ = false;
  float time_ = 0;
  float eventCursor_ = -1;
  ClipSampler sampler_;
};

}  // namespace engine
