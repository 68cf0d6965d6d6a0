// Registers the systems of the web layer with the engine, after those of the
// libraries it builds on. main (and each test main) calls the libraries'
// Register functions once, in the order they build on each other; a second
// call does nothing.
#pragma once

namespace engine {

void RegisterWeb();

// Called by RegisterWeb.
// Adds the system that hands out finished requests on the main thread.
void RegisterWebSystem();

}  // namespace engine
