/*
 * Redoes the menu texts that are put together in code when the language changes, and hands texts
 * with a fixed key to a LocalizedText. Cards and carousels refresh themselves through their own
 * methods, while the two titles are rebuilt here from the vehicle and level that GameManager
 * currently holds.
 */
#include "menus/MenuTexts.h"

#include "core/GameManager.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"
#include "menus/Garage.h"
#include "menus/MenuScript.h"
#include "menus/WorldPanel.h"
#include "services/Localization.h"
#include "services/LocalizedText.h"

using namespace engine;

namespace cragway {

void MenuTexts::Reflect(Fields& f) {
  LocalizedBehaviour::Reflect(f);
  f.field("menu", menu);
}

void MenuTexts::OnLanguageChanged(LanguageService&) {
  if (first_) {
    first_ = false;
    return;
  }
  for (VehicleButtonScript* card : GameObject::FindObjectsOfType<VehicleButtonScript>(true)) card->CaptionCheck();
  for (ScrollRectScript* carousel : GameObject::FindObjectsOfType<ScrollRectScript>(true)) carousel->OnScroll();
  MenuScript* m = menu.get();
  if (!m) return;
  // With no vehicle chosen the title keeps its old text; an identifier "x" would read the key
  // "vehicle.x".
  if (const VehicleIdentity* v = GameManager::vehicle(); v && m->upgradeTitle)
    m->upgradeTitle->setText(Localization::GetUppercasedText("vehicle." + v->identifier));
  if (const Level* l = GameManager::level(); l && m->levelSummaryTitle)
    m->levelSummaryTitle->setText(LevelName::GetLevelName(*l));
}

void menu::FollowLanguage(Text& text, const std::string& key, bool upperCase) {
  auto* follow = text.gameObject().AddComponent<LocalizedText>();
  follow->localizedKey = key;
  follow->upperCase = upperCase;
}

ENGINE_REGISTER_COMPONENT(MenuTexts)

}  // namespace cragway
