// Registers the component types of the online client with the engine, after
// those of the libraries it builds on. main (and each test main) calls the
// libraries' Register functions once, in the order they build on each other;
// a second call does nothing.
#pragma once

namespace cragway {

void RegisterOnline();

}  // namespace cragway
