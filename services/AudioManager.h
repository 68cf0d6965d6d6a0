#pragma once

// The static facade of the audio service. Every call goes to the one
// instance made on first use from the registered audio template (SetPrefab),
// or to a silent NullAudioManagerImpl when there is none, so callers never
// check for audio. Registering a template replaces an instance made before.

#include <memory>

#include "core/ManagerWrapper.h"
#include "services/BaseAudioManagerImpl.h"
#include "services/NullAudioManagerImpl.h"

namespace cragway {

class AudioManager : public ManagerWrapper<BaseAudioManagerImpl, NullAudioManagerImpl> {
 public:
  // Name of the audio template under assets/templates.
  static constexpr const char* kTemplate = "AudioManager";

  static MusicMode musicMode() { return instance().musicMode(); }
  static void setMusicMode(MusicMode mode) { instance().setMusicMode(mode); }
  static std::shared_ptr<engine::AudioClip> gameplayClip() { return instance().gameplayClip(); }
  static void setGameplayClip(std::shared_ptr<engine::AudioClip> clip) { instance().setGameplayClip(std::move(clip)); }
  static void PlaySfxClip(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale = 1.0f) {
    instance().PlaySfxClip(clip, volumeScale);
  }
  static void PlayClick() { instance().PlayClick(); }
  static bool musicOn() { return instance().musicOn(); }
  static void setMusicOn(bool on) { instance().setMusicOn(on); }
  static bool sfxOn() { return instance().sfxOn(); }
  static void setSfxOn(bool on) { instance().setSfxOn(on); }
  static bool mute() { return instance().mute(); }
  static void setMute(bool m) { instance().setMute(m); }

  // The instance itself (tests, and code that needs the component).
  static BaseAudioManagerImpl& Instance() { return instance(); }
};

}  // namespace cragway
