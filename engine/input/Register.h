// Registers the component types and systems of input with the engine, after
// those of the libraries it builds on. main (and each test main) calls the
// libraries' Register functions once, in the order they build on each other;
// a second call does nothing.
#pragma once

namespace engine {

void RegisterInput();

// Called by RegisterInput.
// Adds the system that polls input first thing in every frame.
void RegisterInputSystem();

}  // namespace engine
