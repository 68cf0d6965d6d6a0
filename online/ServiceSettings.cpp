/*
 * Keeps the process-wide choice of online service and brings a typed address into the one form the
 * client builds on. Use replaces a single static value, and Current returns a reference to it, so
 * a held reference shows a later choice too. Store and Stored carry the choice between runs
 * through PlayerPrefs. A stored address goes through BaseAddress again on the way back, so an
 * entry that does not pass gives way to the embedded default.
 */
#include "online/ServiceSettings.h"

#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/web/WebAddress.h"

namespace cragway {
namespace {

// No service until the game chooses one (main always does: the player's
// address, the stored one or the embedded default), so a test that starts
// the game talks to a service only when it picks one.
ServiceSettings& Settings() {
  static ServiceSettings settings = ServiceSettings::Offline();
  return settings;
}

bool HasControlOrSpace(const std::string& s) {
  // The cast matters where char is signed: the bytes of UTF-8 text would be negative there and
  // count as control characters.
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

const ServiceSettings& ServiceSettings::Current() { return Settings(); }
void ServiceSettings::Use(ServiceSettings settings) { Settings() = std::move(settings); }

std::optional<std::string> ServiceSettings::BaseAddress(const std::string& url, std::string& error) {
  if (url.empty() || HasControlOrSpace(url)) {
    error = "the service address '" + engine::web::ForLog(url) + "' is not an address";
    return std::nullopt;
  }
  std::string scheme;
  size_t rest = 0;
  if (url.rfind("https://", 0) == 0) {
    scheme = "https";
    rest = 8;
  } else if (url.rfind("http://", 0) == 0) {
    scheme = "http";
    rest = 7;
  } else {
    error = "the service address must start with https:// (or http:// to this computer)";
    return std::nullopt;
  }
  size_t slash = url.find('/', rest);
  std::string authority = url.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
  std::string path = slash == std::string::npos ? "" : url.substr(slash);
  if (authority.empty() || authority.find('@') != std::string::npos || url.find_first_of("?#") != std::string::npos) {
    error = "the service address needs a host, and no user name, query or fragment";
    return std::nullopt;
  }
  // The host without the port ("[::1]:8443" -> "[::1]", "h:1" -> "h").
  std::string host = authority;
  // An IPv6 host has colons of its own, so its end is the bracket and not the last colon.
  if (host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) {
      error = "the service address has a broken IPv6 host";
      return std::nullopt;
    }
    host = host.substr(0, close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  if (scheme == "http" && !engine::web::IsLoopbackHost(host)) {
    error = "plain http is only allowed to this computer (127.0.0.1, ::1, localhost); use https";
    return std::nullopt;
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = ApiPath;
  return scheme + "://" + authority + path;
}

ServiceSettings ServiceSettings::Stored() {
  if (!engine::PlayerPrefs::HasKey(AddressKey)) return Embedded();
  std::string error;
  auto base = BaseAddress(engine::PlayerPrefs::GetString(AddressKey), error);
  if (!base) {
    engine::Log::Warning("The stored service address is not used: " + error);
    return Embedded();
  }
  return Address(*base, engine::PlayerPrefs::GetString(CaFileKey));
}

void ServiceSettings::Store(const ServiceSettings& settings) {
  // Returning before any change leaves an address stored earlier in place for the next run.
  if (settings.mode == Mode::Offline) return;
  if (settings.mode == Mode::Address) {
    engine::PlayerPrefs::SetString(AddressKey, settings.baseAddress);
    // Deleting the key keeps the CA file of an earlier address from being paired with this one.
    if (settings.extraCaFile.empty()) engine::PlayerPrefs::DeleteKey(CaFileKey);
    else engine::PlayerPrefs::SetString(CaFileKey, settings.extraCaFile);
  } else {
    engine::PlayerPrefs::DeleteKey(AddressKey);
    engine::PlayerPrefs::DeleteKey(CaFileKey);
  }
  engine::PlayerPrefs::Save();
}

}  // namespace cragway
