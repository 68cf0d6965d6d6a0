#pragma once

// What the audio, localization and device subsystems provide to the game
// state's service slots (core/GameServices.h): the localized texts as its
// text source, the audio manager as the taker of start-up's audio template,
// and the desktop's device queries.

namespace cragway {

// Installs them as the slots' stand-ins for the rest of the process; they
// stay across Runtime::Reset, like registered component types. Called once
// at start by main and by the test main; calling it again changes nothing.
void RegisterServiceProviders();

}  // namespace cragway
