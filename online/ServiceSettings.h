#pragma once

// Which online service the game talks to: a base address given by the
// player (command line or the stored setting), no service at all
// (offline), or — without an address — the embedded default: the reference
// service started inside the game's own process on 127.0.0.1.

#include <optional>
#include <string>

namespace cragway {

struct ServiceSettings {
  enum class Mode { Embedded, Address, Offline };

  // Keys of the stored setting in the settings store.
  static constexpr const char* AddressKey = "service_url";
  static constexpr const char* CaFileKey = "service_ca";
  // The start of the player's invitation links (ending in "/"); without it
  // the service's own address.
  static constexpr const char* LinkBaseKey = "invite_link_base";
  // The path of every service address.
  static constexpr const char* ApiPath = "/api/simple";

  Mode mode = Mode::Embedded;
  std::string baseAddress;  // Address: "https://host[:port]/api/simple"
  std::string extraCaFile;  // trusted besides the system's CAs; empty: none

  static ServiceSettings Embedded() { return {}; }
  static ServiceSettings Offline() { return {Mode::Offline, {}, {}}; }
  static ServiceSettings Address(std::string base, std::string caFile = {}) {
    return {Mode::Address, std::move(base), std::move(caFile)};
  }

  // The settings online clients made from now on use (offline until Use).
  static const ServiceSettings& Current();
  static void Use(ServiceSettings settings);

  // The stored setting: an address (with its CA file) or, when none is
  // stored or the stored one is not valid (logged), the embedded default.
  static ServiceSettings Stored();
  // Stores an address as the setting and writes the store; the embedded
  // default forgets it. Offline is never stored.
  static void Store(const ServiceSettings& settings);

  // The base address for a service address given by the player: https (or
  // plain http to a loopback host) with a host; a missing path becomes
  // "/api/simple", a trailing "/" is dropped. None with the reason in
  // `error` for anything else.
  static std::optional<std::string> BaseAddress(const std::string& url, std::string& error);
};

}  // namespace cragway
