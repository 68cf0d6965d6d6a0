#pragma once

// The menu's prompt contents and buttons, built with the rest of the menu:
// the developers' gift panel, the rating stars and the social sign-in offer
// (shown inside the modal panel), and the world page's sign-in, community
// and quit buttons.

namespace engine {
class GameObject;
}

namespace cragway {

class MenuScript;

// `modalRoot`: the modal panel's object, where contents wait while hidden;
// `worlds`: the world page.
void BuildPromptContents(MenuScript& menu, engine::GameObject& modalRoot, engine::GameObject& worlds);

}  // namespace cragway
