#pragma once

// Built-in stand-ins for the outside services, served until the subsystems
// that provide the real ones set them (GameServices.h).

#include "core/GameServices.h"

namespace cragway {

// Without the online client the configuration in force is a new record:
// its own initial values are the built-in ones.
class BuiltInRemoteConfiguration final : public IRemoteConfigurationSource {
 public:
  RemoteConfiguration remoteConfiguration() const override { return {}; }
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

// Until localization provides the texts every text is its key.
class KeyTexts final : public ITextSource {
 public:
  std::string GetText(const std::string& key) override { return key; }
};

// No audio service: the audio template has no taker.
class NoAudioService final : public IAudioService {
 public:
  void UseTemplate(const engine::PrefabRef&) override {}
};

}  // namespace cragway
