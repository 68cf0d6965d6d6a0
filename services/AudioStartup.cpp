// Start-up hands the audio manager its template through this handler.
#include "core/Intro.h"
#include "services/AudioManager.h"

namespace cragway {
namespace {
[[maybe_unused]] const bool registered = [] {
  Intro::SetAudioTemplateHandler([](const engine::PrefabRef& audioTemplate) { AudioManager::SetPrefab(audioTemplate); });
  return true;
}();
}  // namespace
}  // namespace cragway
