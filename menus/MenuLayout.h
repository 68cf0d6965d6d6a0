#pragma once

// Builds the menu scene's interface when the scene loads: the canvas with
// the header, the world pages, the level summary, the garage, the upgrade
// panel, the purchase dialog and the modal panel with the converter, and
// the event-system object carrying the menu controller, all wired together.
// The vehicle templates of the garage are listed where it is placed.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace cragway {

class MenuLayout final : public engine::Component {
  ENGINE_COMPONENT(MenuLayout)

  std::vector<std::string> vehicles;  // templates, "Vehicles/<identifier>"
  int levelsPerPage = 8;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
};

}  // namespace cragway
