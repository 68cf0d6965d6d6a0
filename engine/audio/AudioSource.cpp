/*
 * Plays one main clip and any number of overlapping one-shots, keeping its own clock for each, so
 * playback ends on time even with a silent backend or no free voice. Play and PlayOneShot obtain
 * voices, and Advance, called with the frame's time, runs delays, loops and endings and refreshes
 * gain. The user's pause and the listener's hold are separate states, and the main voice sounds
 * only when neither applies. Voice ids belong to one backend generation, so they are dropped when
 * the backend has been replaced.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioFields.h"
#include "engine/audio/AudioSystem.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioSource)
ENGINE_REGISTER_COMPONENT(AudioListener)

AudioSource::~AudioSource() {
  AudioSystem::Remove(this);
  ReleaseVoices();
}

float AudioSource::effectiveGain() const {
  if (mute) return 0;
  // The factors multiply: volume 0.5 in a group with gain 0.5 under a listener volume of 0.8 gives
  // 0.2. A negative volume counts as 0.
  float g = std::max(volume, 0.0f);
  if (outputAudioMixerGroup) g *= outputAudioMixerGroup->gain();
  if (!ignoreListenerVolume) g *= AudioListener::volume();
  return g;
}

void AudioSource::ReleaseVoices() {
  // Ids from a replaced backend are only forgotten, since the same number may now name another
  // source's voice.
  if (voiceGeneration_ == AudioBackend::generation()) {
    AudioBackend& b = AudioBackend::Get();
    if (mainVoice_) b.DestroyVoice(mainVoice_);
    for (auto& s : shots_)
      if (s.voice) b.DestroyVoice(s.voice);
  }
  mainVoice_ = 0;
  for (auto& s : shots_) s.voice = 0;
}

void AudioSource::Play() {
  delay_ = 0;
  if (!clip) return;
  AudioBackend& b = AudioBackend::Get();
  if (voiceGeneration_ != AudioBackend::generation()) {
    mainVoice_ = 0;
    shots_.clear();
    voiceGeneration_ = AudioBackend::generation();
  }
  // May still be 0 when no voice is left. The source then counts as playing and its time runs on
  // without sound.
  if (!mainVoice_) mainVoice_ = b.CreateVoice();
  playing_ = true;
  paused_ = false;
  time_ = 0;
  if (mainVoice_) {
    // Set before the voice starts, so the first moments are not heard at an old level.
    b.SetGainPitch(mainVoice_, effectiveGain(), pitch);
    b.Play(mainVoice_, *clip, 0, loop);
    if (heldByListener_) b.Pause(mainVoice_);
  }
}

void AudioSource::PlayDelayed(float seconds) {
  if (seconds <= 0) {
    Play();
    return;
  }
  // Stop clears delay_, so the new delay has to be stored after it.
  Stop();
  delay_ = seconds;
}

void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  if (mainVoice_) AudioBackend::Get().Pause(mainVoice_);
}

void AudioSource::UnPause() {
  if (!playing_ || !paused_) return;
  paused_ = false;
  // Under the listener's hold only the flag changes; Advance resumes the voice when the hold ends.
  if (mainVoice_ && !heldByListener_) AudioBackend::Get().Resume(mainVoice_);
}

void AudioSource::Stop() {
  delay_ = 0;
  playing_ = false;
  paused_ = false;
  time_ = 0;
  if (voiceGeneration_ == AudioBackend::generation()) {
    AudioBackend& b = AudioBackend::Get();
    // The main voice is stopped but kept for the next Play, while one-shot voices are given back.
    if (mainVoice_) b.Stop(mainVoice_);
    for (auto& s : shots_)
      if (s.voice) b.DestroyVoice(s.voice);
  }
  shots_.clear();
}

void AudioSource::setTime(float t) {
  if (!clip) return;
  time_ = std::clamp(t, 0.0f, clip->length());
  if (playing_ && mainVoice_ && voiceGeneration_ == AudioBackend::generation()) {
    AudioBackend& b = AudioBackend::Get();
    // Moving within the clip means starting the voice again at the offset, which also makes it
    // sound; a paused or held source must be paused again afterwards.
    b.Play(mainVoice_, *clip, time_, loop);
    if (paused_ || heldByListener_) b.Pause(mainVoice_);
  }
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale) {
  if (!c) return;
  AudioBackend& b = AudioBackend::Get();
  if (voiceGeneration_ != AudioBackend::generation()) {
    mainVoice_ = 0;
    shots_.clear();
    voiceGeneration_ = AudioBackend::generation();
  }
  Shot s;
  s.clip = c;
  s.volumeScale = std::max(volumeScale, 0.0f);
  s.voice = b.CreateVoice();
  if (s.voice) {
    b.SetGainPitch(s.voice, effectiveGain() * s.volumeScale, pitch);
    b.Play(s.voice, *c, 0, false);
    if (heldByListener_) b.Pause(s.voice);
  }
  // Kept even without a voice; Advance removes it once its time is up.
  shots_.push_back(std::move(s));
}

void AudioSource::Advance(float dt, bool listenerPaused) {
  const bool held = listenerPaused && !ignoreListenerPause;
  // A stopped source with nothing pending and no change of the listener's
  // hold has nothing to advance; Play sets its voice's gain before it sounds.
  if (held == heldByListener_ && !playing_ && delay_ <= 0 && shots_.empty()) return;
  AudioBackend& b = AudioBackend::Get();
  const bool stale = voiceGeneration_ != AudioBackend::generation();
  // Acts only when the hold changes. The main voice is left alone if the user paused it, but
  // one-shots have no pause of their own and always follow the hold.
  if (held != heldByListener_) {
    heldByListener_ = held;
    if (!stale) {
      if (mainVoice_ && playing_ && !paused_) held ? b.Pause(mainVoice_) : b.Resume(mainVoice_);
      for (auto& s : shots_)
        if (s.voice) held ? b.Pause(s.voice) : b.Resume(s.voice);
    }
  }
  // While held, neither delays nor play times move.
  if (held) return;
  if (delay_ > 0) {
    delay_ -= dt;
    if (delay_ <= 0) Play();
  }
  // Time runs with the pitch: at pitch 2, a step of 0.1 seconds advances 0.2. Negative pitch
  // counts as 0 here.
  const float rate = std::max(pitch, 0.0f);
  if (playing_ && !paused_ && clip) {
    time_ += dt * rate;
    float len = clip->length();
    if (time_ >= len) {
      // Keeps the overshoot: 2.1 seconds into a 2 second loop becomes 0.1. An empty clip ends even
      // when looping, which avoids fmod by zero.
      if (loop && len > 0) {
        time_ = std::fmod(time_, len);
      } else {
        playing_ = false;
        time_ = 0;
        if (mainVoice_ && !stale) b.Stop(mainVoice_);
      }
    }
  }
  if (!shots_.empty()) {
    for (auto& s : shots_) s.time += dt * rate;
    std::erase_if(shots_, [&](Shot& s) {
      if (s.time < s.clip->length()) return false;
      if (s.voice && !stale) b.DestroyVoice(s.voice);
      return true;
    });
  }
  // A silent backend ignores gain and pitch: the mixer chain (a power per
  // group) is only worked out for a device that plays.
  if (!stale && !b.silent()) {
    float g = effectiveGain();
    if (mainVoice_) b.SetGainPitch(mainVoice_, g, pitch);
    for (auto& s : shots_)
      if (s.voice) b.SetGainPitch(s.voice, g * s.volumeScale, pitch);
  }
}

void AudioSource::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("clip", clip);
  f.field("playOnAwake", playOnAwake);
  f.field("loop", loop);
  f.field("volume", volume);
  f.field("pitch", pitch);
  f.field("mute", mute);
  f.field("ignoreListenerPause", ignoreListenerPause);
  f.field("ignoreListenerVolume", ignoreListenerVolume);
  f.field("outputAudioMixerGroup", outputAudioMixerGroup);
}

void AudioSource::OnEnable() {
  AudioSystem::Add(this);
  // Taken over before Play, so a source enabled during a listener pause starts held instead of
  // sounding until the next Advance.
  heldByListener_ = AudioListener::pause() && !ignoreListenerPause;
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  Stop();
  ReleaseVoices();
  AudioSystem::Remove(this);
}

}  // namespace engine
