#pragma once

// The free gift's pop-up content (FreeGiftScript) inside the menu's dialog.

#include "engine/core/GameObject.h"

namespace cragway {

class MenuScript;

// Builds the content under `modalRoot`, hidden, and hands it to `menu`.
void BuildFreeGiftPopUp(engine::GameObject& modalRoot, MenuScript& menu);

}  // namespace cragway
