#pragma once

// Who is calling: the four headers every game request carries. The device
// identifier is a secret: it is kept only as a SHA-256 digest and never
// returned or logged.

#include <optional>
#include <string>
#include <string_view>

namespace cragway::server {

struct CallerHeaders {
  std::optional<std::string> profile, device, version, platform;
};

struct Caller {
  std::string profileUuid;  // lower-case 36-character form
  std::string deviceHash;   // hex SHA-256 of the device identifier's lower-case form
  std::string version, platform;
};

// Throws ApiError(400) naming the missing or malformed header.
Caller IdentifyCaller(const CallerHeaders& headers);

// The canonical lower-case form of a GUID text; none for anything else or the
// all-zero GUID.
std::optional<std::string> CanonicalGuid(std::string_view text);

std::string DeviceHash(std::string_view canonicalDeviceUuid);

}  // namespace cragway::server
