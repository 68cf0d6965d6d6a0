#pragma once

// The outside services the game state talks to, seen through narrow
// interfaces: the online client, the games service, device queries, the
// remote configuration, localized texts and the audio service at start-up.
// Each sits in a slot of the engine's service registry (engine/core/
// Services.h) with a built-in stand-in (DefaultServices.h) that behaves as
// the game must without that service; the subsystems that provide the real
// ones, and tests, set theirs through GameServices. Runtime::Reset puts
// every slot back to its stand-in.
//
// All calls happen on the main thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/PlayerData.h"
#include "core/Price.h"
#include "core/RemoteConfiguration.h"
#include "engine/core/Services.h"

namespace engine {
struct PrefabRef;
}

namespace cragway {

// One finished ride as it is uploaded.
struct RideUpload {
  Guid ride;
  std::string world;
  std::string level;
  std::string vehicle;
  std::array<int32_t, 4> upgradeLevels{1, 1, 1, 1};
  std::string reason;  // why the ride ended
  PlayerData::Score score;
  int32_t coins = 0;
};

// Produces the ride's ghost file bytes, or nothing; called only when the
// service asks for the ghost.
using GhostBytesSource = std::function<std::optional<std::vector<uint8_t>>()>;

class IOnlineClient {
 public:
  virtual ~IOnlineClient() = default;
  // Reports a level bought with game currency; fire and forget.
  virtual void BuyLevel(const std::string& level, const Price& price) = 0;
  // Buys a vehicle. With a callback the purchase takes effect only when the
  // service confirms (true); without one it is a report.
  virtual void BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback) = 0;
  // Uploads a saved ride; runs on its own.
  virtual void SendRide(const RideUpload& ride, GhostBytesSource ghostBytes) = 0;
  // Signs in to the service with a sign-in object such as
  // {"provider": "google", "authCode": ...}.
  virtual void Auth(const nlohmann::json& signIn) = 0;
  // Reports an analytics event with its value and data (an object, or null
  // for none); fire and forget. Without an online service it is dropped.
  virtual void LogEvent(const std::string& name, int32_t value, const nlohmann::json& data) {
    (void)name, (void)value, (void)data;
  }
  // The start of the player's invitation links, ending in "/" (the link is
  // it + "i/" + the invitation code); empty without an online service.
  virtual std::string invitationLinkBase() { return {}; }

  // No online service: reports are dropped, gem purchases confirmed.
  static std::shared_ptr<IOnlineClient> BuiltIn();
};

class IGamesService {
 public:
  virtual ~IGamesService() = default;
  // Configures the client to request a server authorization code with the
  // standard games access scope, initializes it and makes it the active
  // social platform.
  virtual void Activate() = 0;
  // The active social platform is the games service.
  virtual bool isActive() const = 0;
  // Its local user is signed in.
  virtual bool isAuthenticated() const = 0;
  // The signed-in local user's identifier; empty when none.
  virtual std::string localUserId() const { return {}; }
  // Signs the local user in; `done` receives the outcome.
  virtual void Authenticate(bool silent, std::function<void(bool)> done) = 0;
  // The server authorization code of the last sign-in (empty when none).
  virtual std::string GetServerAuthCode() = 0;
  // Asks for a fresh code; may show the sign-in again only when allowed.
  virtual void GetAnotherServerAuthCode(bool reAuthenticateIfNeeded, std::function<void(std::string)> done) = 0;
  // Reports achievement progress in percent; does not wait for a result.
  virtual void ReportProgress(const std::string& achievement, double percent) = 0;

  // No games service on the device.
  static std::shared_ptr<IGamesService> BuiltIn();
};

class IDeviceQueries {
 public:
  virtual ~IDeviceQueries() = default;
  // A television device: every vehicle is open there.
  virtual bool isAndroidTV() = 0;
  // The device offers the games service.
  virtual bool isGooglePlayServicesAvailable() = 0;
  // How the game was installed (the installing store's package name on a
  // phone); none when unknown.
  virtual std::optional<std::string> installerPackageName() { return std::nullopt; }
  // The identifier received with the install; none without one.
  virtual std::optional<std::string> installTrackingId() { return std::nullopt; }
  // The address (deep link) the game was opened with; none when it was
  // started without one.
  virtual std::optional<std::string> lastUrl() { return std::nullopt; }

  // A desktop computer.
  static std::shared_ptr<IDeviceQueries> BuiltIn();
};

// Where the remote configuration in force comes from: the online client once
// it runs (from the service or its cache).
class IRemoteConfigurationSource {
 public:
  virtual ~IRemoteConfigurationSource() = default;
  // The configuration in force, as a record of its own.
  virtual RemoteConfiguration remoteConfiguration() const = 0;

  // No online client: a new record with the built-in values on every call.
  static std::shared_ptr<IRemoteConfigurationSource> BuiltIn();
};

class ITextSource {
 public:
  virtual ~ITextSource() = default;
  // The text of a key in the current language.
  virtual std::string GetText(const std::string& key) = 0;

  // Until localization provides the texts every text is its key.
  static std::shared_ptr<ITextSource> BuiltIn();
};

// The audio service as start-up sees it: it takes the audio manager's
// template (the audio subsystem provides it; core cannot depend on it).
class IAudioService {
 public:
  virtual ~IAudioService() = default;
  // Later audio managers are made from `audioTemplate`.
  virtual void UseTemplate(const engine::PrefabRef& audioTemplate) = 0;

  // No audio service: start-up skips the step.
  static std::shared_ptr<IAudioService> BuiltIn();
};

// The game's accessors over the service slots. A Set... puts a service in
// force until the next Runtime::Reset: owned (std::shared_ptr) or on a live
// object (engine::Ref: when it is destroyed the stand-in serves again);
// nullptr restores the stand-in at once.
class GameServices {
 public:
  static IOnlineClient& online() { return engine::Services::Get<IOnlineClient>(); }
  static IGamesService& gamesService() { return engine::Services::Get<IGamesService>(); }
  static IDeviceQueries& device() { return engine::Services::Get<IDeviceQueries>(); }
  // The remote configuration in force: every reader of a tunable value asks here.
  static RemoteConfiguration remoteConfiguration() {
    return engine::Services::Get<IRemoteConfigurationSource>().remoteConfiguration();
  }
  static ITextSource& texts() { return engine::Services::Get<ITextSource>(); }
  static IAudioService& audio() { return engine::Services::Get<IAudioService>(); }

  static void SetOnline(engine::ServiceHandle<IOnlineClient> service) { Set(std::move(service)); }
  static void SetGamesService(engine::ServiceHandle<IGamesService> service) { Set(std::move(service)); }
  static void SetDevice(engine::ServiceHandle<IDeviceQueries> service) { Set(std::move(service)); }
  static void SetRemoteConfiguration(engine::ServiceHandle<IRemoteConfigurationSource> service) {
    Set(std::move(service));
  }
  static void SetTexts(engine::ServiceHandle<ITextSource> service) { Set(std::move(service)); }

 private:
  template <class I>
  static void Set(engine::ServiceHandle<I> service) {
    engine::Services::Set<I>(std::move(service));
  }
};

}  // namespace cragway
