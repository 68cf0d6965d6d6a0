#pragma once

// The audio service with sound, on the audio template that start-up
// registers (assets/templates/AudioManager.json). Music sources, the level's
// gameplay source and the effects source are objects of the template; the
// mixer carries an exposed "sfxVolume" (decibels) and four snapshots.
//
// Snapshots are whole mixer states. Muting moves to audioOffSnapshot; while
// unmuted the mixer sits on the snapshot of the music mode (menu or
// gameplay), which is audible by itself. So an unmute after an advertisement
// in a ride returns to the gameplay mix rather than a neutral "on" state that
// would let the menu music play along, and a mode change while muted stays
// silent until the unmute. audioOnSnapshot serves a mode that has no snapshot.

#include <vector>

#include "engine/audio/AudioFields.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "services/BaseAudioManagerImpl.h"

namespace cragway {

class AudioManagerImpl final : public BaseAudioManagerImpl {
  ENGINE_COMPONENT(AudioManagerImpl)

  static constexpr const char* kSfxVolume = "sfxVolume";
  static constexpr float kOnDecibels = 0.0f;
  static constexpr float kOffDecibels = -80.0f;
  static constexpr float kTransitionSeconds = 0.5f;

  // ---- authored on the template ----
  std::shared_ptr<engine::AudioMixer> audioMixer;
  engine::AudioMixerSnapshot audioOnSnapshot, audioOffSnapshot, menuSnapshot, gameplaySnapshot;
  engine::Ref<engine::AudioSource> gameplaySource;
  std::vector<engine::Ref<engine::AudioSource>> musicSources;
  engine::Ref<engine::AudioSource> sfxAudioSource;
  std::shared_ptr<engine::AudioClip> clickClip;

  MusicMode musicMode() const override { return _musicMode; }
  void setMusicMode(MusicMode mode) override;
  std::shared_ptr<engine::AudioClip> gameplayClip() const override;
  void setGameplayClip(std::shared_ptr<engine::AudioClip> clip) override;
  void PlaySfxClip(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale) override;
  void PlayClick() override;
  bool musicOn() const override { return _musicOn; }
  void setMusicOn(bool on) override;
  bool sfxOn() const override { return _sfxOn; }
  void setSfxOn(bool on) override;
  bool mute() const override { return _mute; }
  void setMute(bool m) override;

  // Moves the mixer to `snapshot` over half a second.
  void SetMusicMixerSnapshot(const engine::AudioMixerSnapshot& snapshot);

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  // The snapshot the mixer belongs on for the current mute and mode.
  const engine::AudioMixerSnapshot& TargetSnapshot() const;
  void ApplySnapshot();

  MusicMode _musicMode = MusicMode::Menu;
  bool _musicOn = true;
  bool _sfxOn = true;
  bool _mute = false;
};

}  // namespace cragway
