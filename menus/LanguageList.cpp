/*
 * Fills the language panel and carries a choice through. LanguageList makes one LanguageItem per
 * supported language, in the order that Before defines. A press on an item sets the language
 * through Localization; the language service's change event then closes the panel through
 * Languages, while the items update their marks in OnLanguageChanged.
 */
#include "menus/LanguageList.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "services/AudioManager.h"
#include "services/DevanagariDisplay.h"
#include "services/ExtendedLanguageManager.h"
#include "services/Localization.h"

using namespace engine;

namespace cragway {

// ---- LanguageList ----

void LanguageList::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("languageItemPrefab", languageItemPrefab);
}

bool LanguageList::Before(const std::string& a, const std::string& b) {
  auto position = [](const std::string& code) {
    auto it = std::find(order.begin(), order.end(), code);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  };
  // A code outside the preferred order gets -1. So "ja" (3) comes before "fr" (5), "fr" before
  // "ko", and of two unlisted codes "it" comes before "ko".
  const int ia = position(a), ib = position(b);
  if (ia >= 0 && ib >= 0) return ia < ib;
  if (ia >= 0) return true;
  if (ib >= 0) return false;
  return a < b;
}

void LanguageList::Sort(std::vector<Culture>& languages) {
  std::stable_sort(languages.begin(), languages.end(),
                   [](const Culture& a, const Culture& b) { return Before(a.code, b.code); });
}

void LanguageList::Start() {
  LanguageItem* prefab = languageItemPrefab.get();
  if (!prefab) return;
  Localization::Touch();  // the service with the player's language
  std::vector<Culture> languages = LanguageService::Instance().GetSupportedLanguages();
  Sort(languages);
  for (const Culture& c : languages) {
    LanguageItem* item = Instantiate(*prefab, &gameObject());
    if (!item) continue;
    // The template is kept inactive, so its copy has to be switched on.
    item->gameObject().SetActive(true);
    item->SetLanguage(c);
  }
}

// ---- LanguageItem ----

void LanguageItem::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("text", text);
  f.field("currentMark", currentMark);
  f.field("button", button);
  f.field("followsLanguage", followsLanguage);
}

void LanguageItem::Awake() {
  // The Ref turns a press into nothing once the item is destroyed, where a plain pointer would
  // dangle.
  Ref<LanguageItem> self(this);
  if (Button* b = button.get()) b->onClick.AddListener([self] {
      if (self) self->OnClick();
    });
  LocalizedBehaviour::Awake();
}

void LanguageItem::SetLanguage(const Culture& language) {
  _language = language;
  if (!followsLanguage) gameObject().setName(language.englishName);
  // Upper-casing goes by the language's own code, not the one in use, and comes before the
  // Devanagari conversion, which prepares the final text for display.
  if (Text* t = text.get())
    t->setText(DevanagariDisplay::Fix(ExtendedLanguageManager::ToUpper(language.nativeName, language.code)));
  if (GameObject* m = currentMark.get()) m->SetActive(Localization::Language() == language.code);
}

void LanguageItem::OnLanguageChanged(LanguageService& service) {
  if (followsLanguage) {
    SetLanguage(service.CurrentlyLoadedCulture());
    return;
  }
  if (GameObject* m = currentMark.get())
    m->SetActive(!_language.code.empty() && service.CurrentlyLoadedCulture().code == _language.code);
}

void LanguageItem::OnClick() { Localization::SetLanguage(_language.code); }

// ---- Languages ----

void Languages::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("languages", languages);
}

void Languages::OnEnable() {
  if (!languages) {
    Localization::Touch();
    languages.reset(&LanguageService::Instance());
  }
  Ref<Languages> self(this);
  subscription_ = languages->onChangeLanguage.AddListener([self](LanguageService&) {
    if (!self) return;
    AudioManager::PlayClick();
    // Hiding the panel leads to OnDisable, which removes this listener; the next OnEnable
    // subscribes again.
    self->gameObject().SetActive(false);
  });
}

void Languages::OnDisable() {
  if (LanguageService* s = languages.get(); s && subscription_) s->onChangeLanguage.RemoveListener(subscription_);
  // Zero stands for no subscription, so a second OnDisable removes nothing.
  subscription_ = 0;
}

ENGINE_REGISTER_COMPONENT(LanguageList)
ENGINE_REGISTER_COMPONENT(LanguageItem)
ENGINE_REGISTER_COMPONENT(Languages)

}  // namespace cragway
