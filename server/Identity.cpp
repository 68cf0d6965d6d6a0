/*
 * Turns the request headers into a Caller or refuses them with a 400. Presence is checked for all
 * four before any content, so a missing header is reported ahead of a malformed one. The device
 * identifier leaves here only as a digest.
 */
#include "server/Identity.h"

#include <openssl/evp.h>

#include "engine/nrbf/Guid.h"
#include "server/JsonInput.h"

namespace cragway::server {

// Parsing and printing again gives a GUID one spelling, so texts differing only in letter case
// compare equal.
std::optional<std::string> CanonicalGuid(std::string_view text) {
  auto guid = engine::nrbf::Guid::Parse(text);
  if (!guid || guid->IsEmpty()) return std::nullopt;
  return guid->ToString();
}

std::string DeviceHash(std::string_view canonicalDeviceUuid) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(canonicalDeviceUuid.data(), canonicalDeviceUuid.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw ApiError(500, "digest failed");
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first: byte 0xA7 becomes "a7", and the 32-byte digest 64 characters.
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

Caller IdentifyCaller(const CallerHeaders& h) {
  if (!h.profile) throw ApiError(400, "header CW-Profile-UUID is missing");
  if (!h.device) throw ApiError(400, "header CW-Device-UUID is missing");
  if (!h.version || h.version->empty()) throw ApiError(400, "header CW-Version is missing");
  if (!h.platform || h.platform->empty()) throw ApiError(400, "header CW-Platform is missing");
  auto profile = CanonicalGuid(*h.profile);
  if (!profile) throw ApiError(400, "header CW-Profile-UUID is not a GUID");
  auto device = CanonicalGuid(*h.device);
  if (!device) throw ApiError(400, "header CW-Device-UUID is not a GUID");
  CheckText(*h.version, "header CW-Version", 64);
  CheckText(*h.platform, "header CW-Platform", 64);
  // The canonical form is hashed, not the raw header, or one device could get several hashes.
  return Caller{*profile, DeviceHash(*device), *h.version, *h.platform};
}

}  // namespace cragway::server
