#pragma once

// The silent audio service: used until start-up registers the audio
// template, and whenever the template has no audio service of its own. It
// keeps the values it is given and only logs what it would play.

#include "services/BaseAudioManagerImpl.h"

namespace cragway {

class NullAudioManagerImpl final : public BaseAudioManagerImpl {
  ENGINE_COMPONENT(NullAudioManagerImpl)

  void PlaySfxClip(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale) override;
  void PlayClick() override;
};

}  // namespace cragway
