/*
 * Plays a single clip by moving a time forward each update, sampling the clip at that time and
 * sending the events passed on the way. The clip is loaded by name on first need, or handed in
 * through SetClip. Play must come before Advance has any effect, since it binds the sampler and
 * rewinds.
 */
#include "engine/anim/Animation.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Animation)

void Animation::SetClip(std::shared_ptr<const AnimationClip> clip) {
  clip_ = std::move(clip);
  // Recording the current name makes EnsureClip keep this clip until clipName changes.
  loadedName_ = clipName;
  loadFailed_ = false;
  playing_ = false;
}

bool Animation::EnsureClip() {
  if (clip_ && loadedName_ == clipName) return true;
  if (clipName.empty()) return clip_ != nullptr;
  // A name that failed is not tried again on each call; changing clipName allows a new attempt.
  if (loadFailed_ && loadedName_ == clipName) return false;
  loadedName_ = clipName;
  try {
    clip_ = AnimationClip::Load(clipName);
    loadFailed_ = false;
  } catch (const LoadError& e) {
    Log::Error(e.what());
    clip_ = nullptr;
    loadFailed_ = true;
  }
  return clip_ != nullptr;
}

const AnimationClip* Animation::clip() { return EnsureClip() ? clip_.get() : nullptr; }
float Animation::length() { return EnsureClip() ? clip_->length : 0.0f; }

void Animation::Play() {
  if (!EnsureClip()) return;
  playing_ = true;
  Runtime::Get().setUpdateIdle(this, false);
  time_ = 0;
  // Below any clip time, so the first Advance knows that no events have been sent yet.
  eventCursor_ = -1;
  sampler_.Bind(gameObject(), clip_);
  sampler_.Sample(0);
}

void Animation::Stop() { playing_ = false; }

void Animation::Advance(float seconds) {
  if (!playing_ || !clip_) return;
  // Event handlers may destroy this component or replace its clip. The reference detects the
  // first, and the extra shared pointer below keeps the clip alive for the second.
  Ref<Animation> self(this);
  auto alive = [self]() { return self && self->isActiveAndEnabled(); };
  float length = clip_->length;
  float from = eventCursor_;
  float t = time_ + seconds;
  bool ended = false;
  if (clip_->loop && length > 0) {
    // With length 2, time 1.75 and a step of 0.5, 2.25 wraps to 0.25, and the previous position
    // 1.75 then lies above the new one.
    t = std::fmod(t, length);
  } else if (t >= length) {
    t = length;
    ended = true;
  }
  time_ = t;
  eventCursor_ = t;
  std::shared_ptr<const AnimationClip> keep = clip_;
  sampler_.Sample(t);
  if (from != t || from < 0) SendAnimationEvents(*keep, from, t, gameObject(), &onAnimationEvent, alive);
  if (ended && self) playing_ = false;
}

void Animation::OnEnable() {
  if (playAutomatically) Play();
}

void Animation::OnDisable() { playing_ = false; }

void Animation::Update() {
  // Most clips rest until Play, which ends the idle mark.
  if (playing_) Advance(Time::deltaTime());
  else Runtime::Get().setUpdateIdle(this, true);
}

void Animation::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("clip", clipName);
  f.field("playAutomatically", playAutomatically);
}

}  // namespace engine
