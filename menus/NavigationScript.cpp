/*
 * Does its whole job in one pass in Awake, so selectables added below the object afterwards keep
 * the navigation mode they were made with.
 */
#include "menus/NavigationScript.h"

#include <vector>

#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"

using namespace engine;

namespace cragway {

void NavigationScript::Awake() {
  if (GameServices::device().isAndroidTV()) return;
  std::vector<Selectable*> all;
  gameObject().GetComponentsInChildren(all, true);
  for (Selectable* s : all) s->setNavigationMode(Navigation::Mode::None);
  if (EventSystem* es = EventSystem::current()) es->firstSelectedGameObject.reset();
}

ENGINE_REGISTER_COMPONENT(NavigationScript)

}  // namespace cragway
