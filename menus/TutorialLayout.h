#pragma once

// The tutorial's overlay and its placed pieces: the instructor's canvas
// (the dimmer with its hole, the arrow), the steps on the controls it points
// at, and the two tutorials with the panels they watch.

namespace engine {
class GameObject;
}

namespace cragway {

class MenuScript;

// Builds them over the menu canvas `menuRoot` (whose panels the menu has
// set); the returned overlay is inactive: activate it once the menu is
// active, so the instructor finds the tutorials as it wakes.
engine::GameObject* BuildTutorial(MenuScript& menu, engine::GameObject& menuRoot);

}  // namespace cragway
