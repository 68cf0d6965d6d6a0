#pragma once

// Puts the menu's changing texts in the new language the moment the player
// switches it: the vehicle cards, the garage's select button, the upgrade
// panel's title and the level summary's title. The fixed captions follow
// by themselves (LocalizedText on each).

#include <string>

#include "engine/core/Reflection.h"
#include "engine/ui/Text.h"
#include "services/LocalizedBehaviour.h"

namespace cragway {

class MenuScript;

class MenuTexts final : public LocalizedBehaviour {
  ENGINE_COMPONENT(MenuTexts)

  engine::Ref<MenuScript> menu;

  void OnLanguageChanged(LanguageService& service) override;
  void Reflect(engine::Fields& f) override;

 private:
  bool first_ = true;  // the call at creation: every text is new anyway
};

namespace menu {
// The text shows the (upper-cased) text of `key` from now on, in whatever
// language is chosen.
void FollowLanguage(engine::Text& text, const std::string& key, bool upperCase);
}  // namespace menu

}  // namespace cragway
