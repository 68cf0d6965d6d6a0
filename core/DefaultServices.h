#pragma once

// Built-in stand-ins for the outside services, used until the subsystems
// that provide the real ones register them (GameServices.h).

#include "core/GameServices.h"

namespace cragway {

// The remote configuration's built-in values. They must stay equal to the
// initial values of RemoteConfiguration (online/), which replaces this once
// the online client registers its configuration.
class BuiltInRemoteConfig final : public IRemoteConfig {
 public:
  int32_t gemsInitial() const override { return 15; }
  int32_t coinsInitial() const override { return 2500; }
  int32_t coinsPerGem() const override { return 750; }
  int32_t freeGiftInterval() const override { return 14400; }
};

// No online service: reports are dropped and gem purchases are confirmed.
class OfflineClient final : public IOnlineClient {
 public:
  void BuyLevel(const std::string&, const Price&) override {}
  void BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback) override;
  void SendRide(const RideUpload&, GhostBytesSource) override {}
  void Auth(const nlohmann::json&) override {}
};

// The device offers no games service: never active, sign-in fails.
class NoGamesService final : public IGamesService {
 public:
  void Activate() override {}
  bool isActive() const override { return false; }
  bool isAuthenticated() const override { return false; }
  void Authenticate(bool, std::function<void(bool)> done) override {
    if (done) done(false);
  }
  std::string GetServerAuthCode() override { return {}; }
  void GetAnotherServerAuthCode(bool, std::function<void(std::string)> done) override {
    if (done) done({});
  }
  void ReportProgress(const std::string&, double) override {}
};

// A desktop computer: no television, no games service.
class DesktopDeviceQueries final : public IDeviceQueries {
 public:
  bool isAndroidTV() override { return false; }
  bool isGooglePlayServicesAvailable() override { return false; }
};

// Until localization exists every text is its key.
class KeyTexts final : public ITextSource {
 public:
  std::string GetText(const std::string& key) override { return key; }
};

}  // namespace cragway
