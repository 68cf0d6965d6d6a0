// Registers the component types and systems of the UI with the engine, after
// those of the libraries it builds on. main (and each test main) calls the
// libraries' Register functions once, in the order they build on each other;
// a second call does nothing.
#pragma once

namespace engine {

void RegisterUi();

// Called by RegisterUi.
// Adds the UI system and its canvas-drawing component.
void RegisterUiSystem();

}  // namespace engine
