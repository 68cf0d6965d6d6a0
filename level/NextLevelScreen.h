#pragma once

// The menu scene "Main" until the menus exist: it names the player's next
// level and starts it on Return (or a click) through the scene loader;
// Escape quits. It hides the loading cover once it is up.

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/ui/Text.h"

namespace cragway {

class NextLevelScreen final : public engine::Component {
  ENGINE_COMPONENT(NextLevelScreen)

  engine::Ref<engine::Text> titleText;
  engine::Ref<engine::Text> hintText;

  // Selects the next level (and a vehicle when none is chosen) and loads
  // it; false, with the reason shown, when that level has no scene yet.
  bool PlayNextLevel();

  void Reflect(engine::Fields& f) override;
  void Start() override;
  void Update() override;
};

}  // namespace cragway
