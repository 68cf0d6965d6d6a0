#pragma once

// The outside services the game state talks to, seen through narrow
// interfaces: the online client, the games service, device queries, the
// remote configuration and localized texts. Each has a built-in stand-in
// (DefaultServices.h) that behaves as the game must without that service;
// the subsystems that provide the real ones, and tests, register theirs here.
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
  // Signs the local user in; `done` receives the outcome.
  virtual void Authenticate(bool silent, std::function<void(bool)> done) = 0;
  // The server authorization code of the last sign-in (empty when none).
  virtual std::string GetServerAuthCode() = 0;
  // Asks for a fresh code; may show the sign-in again only when allowed.
  virtual void GetAnotherServerAuthCode(bool reAuthenticateIfNeeded, std::function<void(std::string)> done) = 0;
  // Reports achievement progress in percent; does not wait for a result.
  virtual void ReportProgress(const std::string& achievement, double percent) = 0;
};

class IDeviceQueries {
 public:
  virtual ~IDeviceQueries() = default;
  // A television device: every vehicle is open there.
  virtual bool isAndroidTV() = 0;
  // The device offers the games service.
  virtual bool isGooglePlayServicesAvailable() = 0;
};

// The tunable values the game state reads from the remote configuration.
class IRemoteConfig {
 public:
  virtual ~IRemoteConfig() = default;
  virtual int32_t gemsInitial() const = 0;
  virtual int32_t coinsInitial() const = 0;
  virtual int32_t coinsPerGem() const = 0;
  virtual int32_t freeGiftInterval() const = 0;  // seconds
};

class ITextSource {
 public:
  virtual ~ITextSource() = default;
  // The text of a key in the current language.
  virtual std::string GetText(const std::string& key) = 0;
};

// The registered services. Setting null restores the built-in stand-in.
class GameServices {
 public:
  static IOnlineClient& online();
  static IGamesService& gamesService();
  static IDeviceQueries& device();
  static IRemoteConfig& remoteConfig();
  static ITextSource& texts();

  static void SetOnline(std::shared_ptr<IOnlineClient> service);
  static void SetGamesService(std::shared_ptr<IGamesService> service);
  static void SetDevice(std::shared_ptr<IDeviceQueries> service);
  static void SetRemoteConfig(std::shared_ptr<IRemoteConfig> service);
  static void SetTexts(std::shared_ptr<ITextSource> service);
};

}  // namespace cragway
