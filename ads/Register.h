#pragma once

namespace cragway {

// Registers the advertising component types (and the libraries below).
void RegisterAds();

}  // namespace cragway
