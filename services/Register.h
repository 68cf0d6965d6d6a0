// Registers the component types of the services with the engine, after
// those of the libraries it builds on. main (and each test main) calls the
// libraries' Register functions once, in the order they build on each other;
// a second call does nothing.
#pragma once

namespace cragway {

void RegisterServices();

// Called by RegisterServices.
// Hands the game state its text source (the localized texts).
void RegisterLocalizedTexts();
// Hands start-up the audio manager's template handler.
void RegisterAudioStartup();

}  // namespace cragway
