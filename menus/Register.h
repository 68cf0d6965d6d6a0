#pragma once

namespace cragway {

// Registers the menu's component types (and the libraries they build on).
void RegisterMenus();

}  // namespace cragway
