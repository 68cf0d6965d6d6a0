/*
 * A static flag set before the work lets one call through; core goes first, then the component
 * types, then the frame system.
 */
#include "engine/audio/Register.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Register.h"

namespace engine {

void RegisterAudio() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  engine::RegisterCore();

  ComponentType::Register(AudioListener::StaticType());
  ComponentType::Register(AudioSource::StaticType());

  RegisterAudioSystem();
}

}  // namespace engine
