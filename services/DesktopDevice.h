#pragma once

// The device queries on a desktop computer: the model from DMI, the system
// from os-release, how the game was installed (source tree, Debian package
// or Flatpak), the address the game was opened with and the TV ("big
// picture") mode. No games service and no install tracking exist here.
// Every file is read below a root directory, so tests can point the queries
// at a fixture tree instead of the machine's own /sys and /etc.

#include <optional>
#include <string>

#include "core/GameServices.h"

namespace cragway {

// What the command line says about this run, before the world starts.
struct LaunchOptions {
  std::optional<std::string> url;  // the address the game was opened with
  bool tv = false;                 // --tv: the big picture mode for this run
};

class DesktopDevice final : public IDeviceQueries {
 public:
  // The stored switch of the big picture mode (1 = on).
  static constexpr const char* BigPictureKey = "BigPictureMode";
  // The installer names.
  static constexpr const char* SourceTree = "source";
  static constexpr const char* DebianPackage = "debian";
  static constexpr const char* Flatpak = "flatpak";

  // A game started with an address while another game holds the data
  // directory leaves the address in this file of the data directory for
  // that game, which takes it with its next start or refresh.
  static constexpr const char* IncomingAddressFile = "incoming_address";

  // An address the game takes: "cragway:" (any case) and at most 2048
  // printable characters without spaces.
  static bool IsGameAddress(const std::string& address);

  // `root`: where "/" is ("" or "/" for the machine itself); `executable`:
  // the game's program file as the root sees it (empty: this process's).
  explicit DesktopDevice(std::string root = "/", std::string executable = {});

  // The launch options of this process (main sets them once).
  static void SetLaunch(LaunchOptions options);
  static const LaunchOptions& launch();

  // The television question is answered once per run: by --tv, else by the
  // stored switch; later changes of the switch count from the next run.
  bool isAndroidTV() override;
  bool isGooglePlayServicesAvailable() override { return false; }
  std::optional<std::string> installerPackageName() override;
  std::optional<std::string> installTrackingId() override { return std::nullopt; }
  // The launch address, or one handed over since by a second start.
  std::optional<std::string> lastUrl() override;

  // The computer's product name, else the machine architecture.
  std::string deviceModel() const;
  // os-release's PRETTY_NAME (/etc, then /usr/lib), else the kernel's name
  // and release.
  std::string osVersion() const;
  // How many times the television question reached its sources (tests).
  int tvQueries() const { return tvQueries_; }

 private:
  std::string Path(const std::string& absolute) const;

  std::string root_;
  std::string executable_;
  std::optional<bool> isTv_;
  int tvQueries_ = 0;
};

}  // namespace cragway
