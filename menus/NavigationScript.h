#pragma once

// Switches keyboard and controller navigation off below it on a device that
// is not a TV: every selectable control below it (inactive ones included)
// gets navigation None and the event system forgets its first selected
// object, so arrow keys there do what the panel makes of them (turning
// pages or cards) instead of moving the selection. On a TV the navigation
// stays as authored.

#include "engine/core/Component.h"

namespace cragway {

class NavigationScript final : public engine::Component {
  ENGINE_COMPONENT(NavigationScript)

  void Awake() override;
};

}  // namespace cragway
