// Registers the component types and systems of audio with the engine, after
// those of the libraries it builds on. main (and each test main) calls the
// libraries' Register functions once, in the order they build on each other;
// a second call does nothing.
#pragma once

namespace engine {

void RegisterAudio();

// Called by RegisterAudio.
// Adds the system that updates sources and the mixer every frame.
void RegisterAudioSystem();

}  // namespace engine
