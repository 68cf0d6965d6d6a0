#include "online/DeviceInfo.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/core/Application.h"
#include "engine/nrbf/Guid.h"
#include "services/DesktopDevice.h"

namespace cragway {
namespace {

// The game's own key for deriving its device identifier from the machine
// id (a fixed, random value; changing it changes every identifier).
constexpr std::array<uint8_t, 16> kAppKey = {0x5c, 0x1e, 0x93, 0x27, 0xb8, 0x04, 0x4d, 0x6a,
                                             0x9f, 0x31, 0xe2, 0x70, 0x0b, 0xc5, 0x48, 0xd6};

std::string Trim(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The first line of a small file, trimmed; empty when unreadable.
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  return Trim(line);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The machine does not change while the game runs: each value is read once.
std::string DeviceInfo::deviceModel() {
  static const std::string model = ReadDeviceModel();
  return model;
}

std::string DeviceInfo::osVersion() {
  static const std::string version = ReadOsVersion();
  return version;
}

std::string DeviceInfo::uniqueIdentifier() {
  static const std::string id = ReadUniqueIdentifier();
  return id;
}

// Both come from the device queries, which read them below the machine's root.
std::string DeviceInfo::ReadDeviceModel() { return DesktopDevice().deviceModel(); }

std::string DeviceInfo::ReadOsVersion() { return DesktopDevice().osVersion(); }

std::string DeviceInfo::platform() { return engine::Application::platformName(); }

std::string DeviceInfo::AppSpecificIdentifier(const std::string& machineId) {
  if (machineId.size() != 32) return {};
  std::array<uint8_t, 16> id{};
  for (size_t i = 0; i < 16; ++i) {
    int hi = HexDigit(machineId[2 * i]), lo = HexDigit(machineId[2 * i + 1]);
    if (hi < 0 || lo < 0) return {};
    id[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), id.data(), static_cast<int>(id.size()), kAppKey.data(), kAppKey.size(), digest, &length) ||
      length < 16)
    return {};
  engine::nrbf::Guid g;
  for (size_t i = 0; i < 16; ++i) g.bytes[i] = digest[i];
  g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0f) | 0x40);  // a version 4 GUID
  g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3f) | 0x80);
  return g.ToString();
}

std::string DeviceInfo::ReadUniqueIdentifier() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string id = AppSpecificIdentifier(FirstLine(path));
    if (!id.empty()) return id;
  }
  return {};
}

}  // namespace cragway
