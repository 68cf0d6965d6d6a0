// Registers the component types and systems of rendering with the engine, after
// those of the libraries it builds on. main (and each test main) calls the
// libraries' Register functions once, in the order they build on each other;
// a second call does nothing.
#pragma once

namespace engine {

void RegisterRender();

// Called by RegisterRender.
// Adds the system that culls and draws every camera.
void RegisterRenderSystem();

}  // namespace engine
