#pragma once

// What the audio and localization subsystems provide to the game state's
// service slots (core/GameServices.h): the localized texts as its text
// source and the audio manager as the taker of start-up's audio template.

namespace cragway {

// Installs both as the slots' stand-ins for the rest of the process; they
// stay across Runtime::Reset, like registered component types. Called once
// at start by main and by the test main; calling it again changes nothing.
void RegisterServiceProviders();

}  // namespace cragway
