/*
 * Logs what it is asked to play instead of playing it; a null clip is logged as "null" rather than
 * dereferenced.
 */
#include "services/NullAudioManagerImpl.h"

#include "engine/core/Log.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(NullAudioManagerImpl)

void NullAudioManagerImpl::PlaySfxClip(const std::shared_ptr<engine::AudioClip>& clip, float) {
  engine::Log::Info("Play: " + (clip ? clip->name() : std::string("null")));
}

void NullAudioManagerImpl::PlayClick() { engine::Log::Info("PlayClick"); }

}  // namespace cragway
