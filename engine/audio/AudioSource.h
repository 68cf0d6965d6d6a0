// AudioSource plays clips: one main clip (Play/Pause/Stop, loop, time) and
// any number of overlapping one-shots. Its state advances in real time (the
// frame's unscaled delta) at its pitch, with or without a sound device: a
// non-looping clip stops once its length has passed. While the listener is
// paused only sources that ignore the pause advance and sound.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource final : public Component {
  ENGINE_COMPONENT(AudioSource)

  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  bool playOnAwake = true;
  bool loop = false;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool mute = false;
  bool ignoreListenerPause = false;
  bool ignoreListenerVolume = false;
  // Null: straight to the listener.
  std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;

  void Play();
  // Plays after `seconds` of real time.
  void PlayDelayed(float seconds);
  void Pause();
  void UnPause();
  void Stop();
  // Plays `clip` once over whatever else plays, at volume × volumeScale.
  void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1.0f);

  // Playing (not paused, not stopped); one-shots do not count.
  bool isPlaying() const { return playing_ && !paused_; }
  // Seconds into the main clip.
  float time() const { return time_; }
  void setTime(float t);
  int oneShotCount() const { return static_cast<int>(shots_.size()); }
  // The gain the backend is given (volume, mute, mixer, listener).
  float effectiveGain() const;

  void Reflect(Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;

  // ---- used by the audio system ----
  void Advance(float dt, bool listenerPaused);

 private:
  struct Shot {
    std::shared_ptr<AudioClip> clip;
    float volumeScale = 1;
    float time = 0;
    uint32_t voice = 0;
  };
  void Sync(bool listenerPaused);
  void ReleaseVoices();
  uint32_t mainVoice_ = 0;
  uint64_t voiceGeneration_ = 0;
  bool playing_ = false, paused_ = false;
  bool heldByListener_ = false;
  float time_ = 0, delay_ = 0;
  std::vector<Shot> shots_;
  int32_t slot_ = -1;
  friend class AudioSystemAccess;
};

// The ears of the scene. Pause and volume are global, as the game expects.
class AudioListener final : public Component {
  ENGINE_COMPONENT(AudioListener)

  static bool pause() { return pause_; }
  static void setPause(bool p) { pause_ = p; }
  static float volume() { return volume_; }
  static void setVolume(float v) { volume_ = v < 0 ? 0 : v; }
  static void ResetGlobals() {
    pause_ = false;
    volume_ = 1;
  }

 private:
  static inline bool pause_ = false;
  static inline float volume_ = 1;
};

}  // namespace engine
