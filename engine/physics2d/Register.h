// Registers the component types and systems of 2D physics with the engine, after
// those of the libraries it builds on. main (and each test main) calls the
// libraries' Register functions once, in the order they build on each other;
// a second call does nothing.
#pragma once

namespace engine {

void RegisterPhysics2D();

// Called by RegisterPhysics2D.
// Adds the system that steps the world and delivers its callbacks.
void RegisterPhysicsSystem();

}  // namespace engine
