#pragma once

// The audio service as the rest of the game sees it (through AudioManager):
// the music mode, the level's gameplay track, one-shot effects, the
// interface click and the player's music and effects switches. The base
// keeps each value as a plain field; AudioManagerImpl gives them sound.

#include <cstdint>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace cragway {

enum class MusicMode : int32_t { Menu = 0, Gameplay = 1 };

class BaseAudioManagerImpl : public engine::Component {
  ENGINE_COMPONENT(BaseAudioManagerImpl)

  virtual MusicMode musicMode() const { return musicMode_; }
  virtual void setMusicMode(MusicMode mode) { musicMode_ = mode; }
  virtual std::shared_ptr<engine::AudioClip> gameplayClip() const { return gameplayClip_; }
  virtual void setGameplayClip(std::shared_ptr<engine::AudioClip> clip) { gameplayClip_ = std::move(clip); }
  // Plays `clip` once at `volumeScale` over whatever else plays.
  virtual void PlaySfxClip(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale) = 0;
  virtual void PlayClick() = 0;
  virtual bool musicOn() const { return musicOn_; }
  virtual void setMusicOn(bool on) { musicOn_ = on; }
  virtual bool sfxOn() const { return sfxOn_; }
  virtual void setSfxOn(bool on) { sfxOn_ = on; }
  virtual bool mute() const { return mute_; }
  virtual void setMute(bool m) { mute_ = m; }

 protected:
  BaseAudioManagerImpl() = default;

 private:
  MusicMode musicMode_ = MusicMode::Menu;
  std::shared_ptr<engine::AudioClip> gameplayClip_;
  bool musicOn_ = true;
  bool sfxOn_ = true;
  bool mute_ = false;
};

}  // namespace cragway
