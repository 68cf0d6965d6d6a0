#include "ghosts/GhostMetadata.h"

namespace cragway {

void GhostMetadata::OnSerializing() {
  avatarBackgroundColorStore = std::vector<float>{avatarBackgroundColor.r, avatarBackgroundColor.g,
                                                  avatarBackgroundColor.b};
}

void GhostMetadata::OnDeserialized() {
  // A store of any other length (or none) cannot describe a colour; the
  // colour is then left at its default rather than read out of bounds.
  if (avatarBackgroundColorStore && avatarBackgroundColorStore->size() == 3) {
    const auto& s = *avatarBackgroundColorStore;
    avatarBackgroundColor = Color{s[0], s[1], s[2], 1.0f};
  }
}

}  // namespace cragway
