/*
 * Drives the template's sources and mixer from the music mode, the mute flag and the two player
 * switches. Awake loads the switches from PlayerPrefs and applies them. Later, a switch's setter
 * applies the value first and stores it when it differs. Mode and mute changes meet in
 * TargetSnapshot, and ApplySnapshot starts the move to its choice.
 */
#include "services/AudioManagerImpl.h"

#include "core/PlayerPrefsHelper.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {

using engine::PlayerPrefs;

ENGINE_REGISTER_COMPONENT(AudioManagerImpl)

void AudioManagerImpl::Reflect(engine::Fields& f) {
  BaseAudioManagerImpl::Reflect(f);
  f.field("audioMixer", audioMixer);
  f.field("audioOnSnapshot", audioOnSnapshot);
  f.field("audioOffSnapshot", audioOffSnapshot);
  f.field("menuSnapshot", menuSnapshot);
  f.field("gameplaySnapshot", gameplaySnapshot);
  f.field("gameplaySource", gameplaySource);
  f.field("musicSources", musicSources);
  f.field("sfxAudioSource", sfxAudioSource);
  f.field("clickClip", clickClip);
}

void AudioManagerImpl::Awake() {
  // The switches: only a stored 1 is on. Writing the value just read changes
  // nothing stored; it puts the sources and the mixer in line with it.
  _musicOn = PlayerPrefs::GetInt(PlayerPrefsKeys::MusicOn, PlayerPrefsKeys::True) == PlayerPrefsKeys::True;
  setMusicOn(_musicOn);
  _sfxOn = PlayerPrefs::GetInt(PlayerPrefsKeys::SfxOn, PlayerPrefsKeys::True) == PlayerPrefsKeys::True;
  setSfxOn(_sfxOn);
  // The level pauses the listener while the game is paused or over: the
  // vehicle and the world go quiet, the music and this service's effects
  // (the click of the pause menu) go on.
  for (auto& source : musicSources) {
    if (engine::AudioSource* s = source.get()) {
      s->ignoreListenerPause = true;
      s->ignoreListenerVolume = true;
    }
  }
  // Unlike the music, effects still follow the listener's volume.
  if (engine::AudioSource* s = sfxAudioSource.get()) s->ignoreListenerPause = true;
}

const engine::AudioMixerSnapshot& AudioManagerImpl::TargetSnapshot() const {
  if (_mute) return audioOffSnapshot;
  if (_musicMode == MusicMode::Gameplay && gameplaySnapshot) return gameplaySnapshot;
  if (_musicMode == MusicMode::Menu && menuSnapshot) return menuSnapshot;
  return audioOnSnapshot;
}

void AudioManagerImpl::ApplySnapshot() { SetMusicMixerSnapshot(TargetSnapshot()); }

void AudioManagerImpl::SetMusicMixerSnapshot(const engine::AudioMixerSnapshot& snapshot) {
  // An unset snapshot leaves the mixer as it is.
  if (snapshot) snapshot.TransitionTo(kTransitionSeconds);
}

void AudioManagerImpl::setMusicMode(MusicMode mode) {
  _musicMode = mode;
  // A value outside the two modes is remembered but does not move the mixer.
  if (mode == MusicMode::Menu || mode == MusicMode::Gameplay) ApplySnapshot();
}

std::shared_ptr<engine::AudioClip> AudioManagerImpl::gameplayClip() const {
  const engine::AudioSource* s = gameplaySource.get();
  return s ? s->clip : nullptr;
}

void AudioManagerImpl::setGameplayClip(std::shared_ptr<engine::AudioClip> clip) {
  engine::AudioSource* s = gameplaySource.get();
  // Without a gameplay source the clip is dropped, and gameplayClip() goes on returning null.
  if (!s) return;
  s->Stop();
  s->clip = std::move(clip);
  s->Play();
}

void AudioManagerImpl::PlaySfxClip(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale) {
  if (engine::AudioSource* s = sfxAudioSource.get()) s->PlayOneShot(clip, volumeScale);
}

void AudioManagerImpl::PlayClick() { PlaySfxClip(clickClip, 1.0f); }

void AudioManagerImpl::setMusicOn(bool on) {
  // The sources are set before the comparison because Awake passes the value already held and
  // relies on this step.
  for (auto& source : musicSources)
    if (engine::AudioSource* s = source.get()) s->setEnabled(on);
  if (on == _musicOn) return;
  PlayerPrefs::SetInt(PlayerPrefsKeys::MusicOn, on ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
  PlayerPrefs::Save();
  _musicOn = on;
}

void AudioManagerImpl::setSfxOn(bool on) {
  // 0 dB leaves the level unchanged and -80 dB cuts the amplitude to a ten-thousandth. Without a
  // mixer the switch is still stored.
  if (audioMixer) audioMixer->SetFloat(kSfxVolume, on ? kOnDecibels : kOffDecibels);
  if (on == _sfxOn) return;
  PlayerPrefs::SetInt(PlayerPrefsKeys::SfxOn, on ? PlayerPrefsKeys::True : PlayerPrefsKeys::False);
  PlayerPrefs::Save();
  _sfxOn = on;
}

void AudioManagerImpl::setMute(bool m) {
  // Set first, since TargetSnapshot reads it. Mute is not saved, so a new instance starts unmuted.
  _mute = m;
  ApplySnapshot();
}

}  // namespace cragway
