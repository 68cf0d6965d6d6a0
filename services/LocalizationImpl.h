#pragma once

// The game's one way to the texts of the chosen language (reached through
// Localization). At creation it restores the stored language, or takes the
// device's when none is stored.

#include <string>

#include "engine/core/Component.h"
#include "services/LanguageService.h"

namespace cragway {

class LocalizationImpl final : public engine::Component {
  ENGINE_COMPONENT(LocalizationImpl)

  // The settings key of the chosen language.
  static constexpr const char* key = "language";
  // The language whose table fills in texts the loaded one lacks.
  static constexpr const char* kDefaultLanguage = "en";
  static constexpr const char* kHindi = "hi";

  engine::Ref<LanguageService> manager;

  // The code of the loaded language.
  std::string Language() const;
  // Switches to a supported language other than the loaded one and stores
  // the choice; anything else changes and stores nothing.
  void SetLanguage(const std::string& code);
  // The text of `key`: the loaded language's, else English, else the key.
  std::string GetText(const std::string& key, bool upperCase) const;

  void Awake() override;
};

}  // namespace cragway
