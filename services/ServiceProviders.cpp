#include "services/ServiceProviders.h"

#include <memory>

#include "core/GameServices.h"
#include "services/AudioManager.h"
#include "services/DesktopDevice.h"
#include "services/Localization.h"

namespace cragway {
namespace {

// The game state reads its texts (level names, durations) in the chosen language.
class LocalizedTexts final : public ITextSource {
 public:
  std::string GetText(const std::string& key) override { return Localization::GetText(key); }
};

// Start-up hands the audio manager its template.
class AudioTemplates final : public IAudioService {
 public:
  void UseTemplate(const engine::PrefabRef& audioTemplate) override { AudioManager::SetPrefab(audioTemplate); }
};

}  // namespace

void RegisterServiceProviders() {
  engine::Services::Provide<ITextSource>(
      []() -> engine::ServiceHandle<ITextSource> { return std::make_shared<LocalizedTexts>(); });
  engine::Services::Provide<IAudioService>(
      []() -> engine::ServiceHandle<IAudioService> { return std::make_shared<AudioTemplates>(); });
  // The desktop's own device queries; a fresh one per run (Runtime::Reset),
  // so the television question is asked once per run.
  engine::Services::Provide<IDeviceQueries>(
      []() -> engine::ServiceHandle<IDeviceQueries> { return std::make_shared<DesktopDevice>(); });
}

}  // namespace cragway
