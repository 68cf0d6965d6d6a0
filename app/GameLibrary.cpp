// Anchors the game library so that it exists even before a subsystem folder
// has sources of its own.
namespace cragway {
const char* GameLibraryName() { return "cragway"; }
}  // namespace cragway
