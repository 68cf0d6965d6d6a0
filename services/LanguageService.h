#pragma once

// The language service: the game's text tables and which one is loaded.
//
// Resources: assets/text/languages.json lists the supported cultures
//   {"default": "en", "languages": [{"code": "en", "englishName": "English", "nativeName": "English"}, ...]}
// and assets/text/<code>.json holds one language's texts as a flat map
//   {"abbr.m": "m", "world.forest": "Forest", ...}.
//
// One instance per world, on its own object kept across scene loads, made on
// first use as the stand-in of its service slot (engine/core/Services.h). It
// starts with the default language loaded; LocalizationImpl then switches it
// to the player's or the device's choice. Changing the language raises
// onChangeLanguage with the service.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace cragway {

struct Culture {
  std::string code;         // "en", "zh-Hans"
  std::string englishName;  // "Chinese (Simplified)"
  std::string nativeName;   // "简体中文"
  bool operator==(const Culture&) const = default;
};

using TextTable = std::map<std::string, std::string>;

class LanguageService final : public engine::Component {
  ENGINE_COMPONENT(LanguageService)

  // The single instance, made on first use and kept across scene loads.
  static LanguageService& Instance();
  // Makes it (the stand-in of its service slot).
  static engine::Ref<LanguageService> BuiltIn();

  // The loaded language's text for `key`; empty when it has none.
  std::string GetTextValue(const std::string& key) const;
  const Culture& CurrentlyLoadedCulture() const { return culture_; }
  bool IsLanguageSupported(const std::string& code) const;
  // The device's culture when a table exists for it.
  std::optional<Culture> GetDeviceCultureIfSupported() const;
  // Loads the language (a supported code) and raises onChangeLanguage; an
  // unsupported code or an unreadable table is logged and changes nothing.
  void ChangeLanguage(const std::string& code);
  std::vector<Culture> GetSupportedLanguages() const { return cultures_; }

  engine::Event<LanguageService&> onChangeLanguage;

  // The text table of `code` from the game's resources, independent of the
  // loaded language; none when the code is not a plain culture code or the
  // table is missing or unreadable (logged).
  static std::optional<TextTable> LoadTextTable(const std::string& code);
  // Letters, digits and '-' only, as culture codes are: nothing else may
  // become part of a resource path (stored settings can be edited by hand).
  static bool IsValidCode(const std::string& code);
  // The culture code a locale name stands for: its language, and for Chinese
  // the script ("zh_TW.UTF-8" -> "zh-Hant", "zh_CN" -> "zh-Hans").
  static std::string CultureCodeOfLocale(const std::string& locale);
  // The device's culture code from the locale variables (LC_ALL, LC_MESSAGES,
  // LANG, the first one set deciding).
  static std::string DeviceCultureCode();

  void Awake() override;

 private:
  void LoadManifest();
  std::vector<Culture> cultures_;
  std::string defaultCode_ = "en";
  Culture culture_;
  TextTable texts_;
};

}  // namespace cragway
