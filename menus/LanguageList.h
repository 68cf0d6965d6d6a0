#pragma once

// The language choice: the list of every language the game has texts for,
// under its own name (LanguageList with one LanguageItem per language), and
// the panel that closes itself once the language changes (Languages).

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "services/LanguageService.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class LanguageItem;

class LanguageList final : public engine::Component {
  ENGINE_COMPONENT(LanguageList)

  // The preferred order of language codes; the others follow by code.
  static inline const std::vector<std::string> order = {"en", "zh-Hans", "zh-Hant", "ja", "es", "fr", "de", "pt"};

  engine::Ref<LanguageItem> languageItemPrefab;  // template of one entry (kept inactive)

  // Whether the language coded `a` comes before `b`.
  static bool Before(const std::string& a, const std::string& b);
  static void Sort(std::vector<Culture>& languages);

  void Reflect(engine::Fields& f) override;
  void Start() override;
};

// One entry: the language's native name, upper-cased; a press chooses it.
class LanguageItem final : public LocalizedBehaviour {
  ENGINE_COMPONENT(LanguageItem)

  engine::Ref<engine::Text> text;
  engine::Ref<engine::GameObject> currentMark;  // shown on the language in use (may be absent)
  engine::Ref<engine::Button> button;  // its press chooses the language (may be absent)
  // Ours: the entry always names the language in use (the settings' language button).
  bool followsLanguage = false;

  void SetLanguage(const Culture& language);
  const Culture& language() const { return _language; }
  void OnClick();

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  Culture _language;
};

// On the language panel: while it is shown a change of language closes it.
class Languages final : public engine::Component {
  ENGINE_COMPONENT(Languages)

  engine::Ref<LanguageService> languages;

  void Reflect(engine::Fields& f) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Event<LanguageService&>::Id subscription_ = 0;
};

}  // namespace cragway
