// Start-up hands the audio manager its template through this handler.
#include "core/Intro.h"
#include "services/AudioManager.h"
#include "services/Register.h"

namespace cragway {

void RegisterAudioStartup() {
  Intro::SetAudioTemplateHandler([](const engine::PrefabRef& audioTemplate) { AudioManager::SetPrefab(audioTemplate); });
}

}  // namespace cragway
