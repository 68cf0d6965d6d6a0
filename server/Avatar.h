#pragma once

// Avatars drawn from a nick: its initials in white on a colour of its own.
// The leaderboard rows name the same colour as "avatarBackground".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cragway::server {

// Red, green and blue from 0 to 1, the same for the same nick.
std::array<double, 3> AvatarColour(const std::string& nick);
// Up to two initials (A-Z, 0-9; any other first character shows as '?').
std::string AvatarInitials(const std::string& nick);
// A 64 x 64 PNG.
std::vector<uint8_t> DrawAvatar(const std::string& nick);

}  // namespace cragway::server
