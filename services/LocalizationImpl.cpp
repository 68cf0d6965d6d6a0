/*
 * Ties the loaded language to the player's stored setting and answers text lookups. A switch saves
 * the code and then hands it to the LanguageService, whose event tells the listeners. A lookup
 * falls from the loaded table to the English one and then to the key, so a missing text shows up
 * as its key.
 */
#include "services/LocalizationImpl.h"

#include "engine/storage/PlayerPrefs.h"
#include "services/DevanagariDisplay.h"
#include "services/ExtendedLanguageManager.h"

namespace cragway {

using engine::PlayerPrefs;

ENGINE_REGISTER_COMPONENT(LocalizationImpl)

void LocalizationImpl::Awake() {
  // The service keeps itself across scene loads (LanguageService::Instance).
  manager.reset(&LanguageService::Instance());
  std::string code = PlayerPrefs::GetString(key, "");
  // If the device's culture is not supported either, the code stays empty, SetLanguage ignores it
  // and the default language remains. A device choice that differs from the default is stored like
  // a player's.
  if (code.empty())
    if (auto device = manager->GetDeviceCultureIfSupported()) code = device->code;
  SetLanguage(code);
}

std::string LocalizationImpl::Language() const {
  const LanguageService* service = manager.get();
  return service ? service->CurrentlyLoadedCulture().code : std::string();
}

void LocalizationImpl::SetLanguage(const std::string& code) {
  LanguageService* service = manager.get();
  if (!service || !service->IsLanguageSupported(code) || code == service->CurrentlyLoadedCulture().code) return;
  PlayerPrefs::SetString(key, code);
  PlayerPrefs::Save();
  service->ChangeLanguage(code);
}

std::string LocalizationImpl::GetText(const std::string& textKey, bool upperCase) const {
  LanguageService* service = manager.get();
  if (!service) return textKey;
  std::string text = service->GetTextValue(textKey);
  // An empty text in the table counts as missing too, since GetTextValue returns the same for
  // both.
  if (text.empty()) {
    // Read anew on every miss: misses are rare and the table is small.
    std::string fallback;
    if (auto english = LanguageService::LoadTextTable(kDefaultLanguage)) {
      auto it = english->find(textKey);
      if (it != english->end()) fallback = it->second;
    }
    text = fallback.empty() ? textKey : fallback;
  } else if (service->CurrentlyLoadedCulture().code == kHindi) {
    text = DevanagariDisplay::Fix(text);
  }
  if (upperCase) return ExtendedLanguageManager::ToUpper(text, service->CurrentlyLoadedCulture().code);
  return text;
}

}  // namespace cragway
