#pragma once

// The one client of the online service: a scene component that start-up
// makes from its template and that lives for the whole run. Each call is a
// routine on the main thread that sends one request, awaits it and applies
// the answer; a failed request changes nothing and is never retried.
//
// Most operations are static: they do nothing without a live client. The
// client is also the game state's online client and its source of the
// remote configuration (core/GameServices.h), through its link component.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Price.h"
#include "core/RemoteConfiguration.h"
#include "core/GameServices.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/core/Event.h"
#include "engine/web/WebRequest.h"
#include "online/Entities.h"
#include "online/Leaderboard.h"
#include "online/ServiceSettings.h"

namespace engine {
class Sprite;
}

namespace cragway {

class EmbeddedService;
class ISocialSdk;

class ServerManager final : public engine::Component, public IRemoteConfigurationSource {
  ENGINE_COMPONENT(ServerManager)

  using Map = nlohmann::ordered_json;
  using Request = std::shared_ptr<engine::WebRequest>;

  // ---- the client ----
  // The one live client, or null.
  static ServerManager* instance();
  // A client exists and its first start routine has finished.
  static bool Initialized();
  // The start routine (once per run, by start-up).
  static void SendStart();
  // Applies the service's fresh view of the profile (menu entry, return
  // from the background).
  static void Refresh();
  // The configuration in force; without a client a new record with the
  // built-in values.
  static cragway::RemoteConfiguration RemoteConfiguration();
  // The friends as the service last sent them; none before (or without a client).
  static std::optional<std::vector<Friend>> Friends();

  // ---- economy and telemetry ----
  // Reports a level bought with game currency; the answer is applied like a
  // start answer.
  static void BuyLevel(const std::string& level, const Price& price);
  // Asks the service to confirm a vehicle purchase; `callback` (may be
  // empty) gets the verdict, false on any failure.
  static void BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback);
  // Forgets the waiting developer gift at once and reports it taken.
  static void ConsumeGift();
  // Reports an event; `data` (a map, or none) gets "uuid", "event", "value"
  // and the device information.
  static void LogEvent(const std::string& name, int32_t value, std::optional<Map> data = std::nullopt);
  // Reports the device's push registration (either may be none: JSON null).
  static void RegisterDevice(const std::optional<std::string>& oneSignalId, const std::optional<std::string>& msgId);
  // A sign-in object for the service. Before the start it waits for
  // "/start", which carries it.
  static void Auth(const Map& signIn);
  // The start of invitation links, ending in "/": the stored setting
  // (ServiceSettings::LinkBaseKey) when it holds an http(s) address, else
  // the service's own address. Empty without a client or a service address.
  static std::string InvitationLinkBase();

  // ---- rides, leaderboards and pictures ----
  using Picture = std::shared_ptr<engine::Sprite>;
  // Uploads a saved ride and, when the service asks for it, its ghost
  // (`ghostBytes` is called only then); the answer's leaderboard goes to the
  // cache. Leaderboards of the ride's level are marked at once: the
  // preferred scope Loading, the others Empty, each announced.
  static void SendRide(const RideUpload& ride, GhostBytesSource ghostBytes);
  // Ride routines (a ride and its ghost upload) and file downloads (the
  // ghost a ride's answer names) not yet completed or failed.
  static int RideCallsInFlight();
  // The player's preferred scope: the stored "leaderboardScope", "friends"
  // when it is not one of the three scopes.
  static std::string PreferredLeaderboardScope();
  // The cached leaderboard of a level and scope. An entry that is missing,
  // Empty or Failed becomes Loading and is loaded; the answer is announced
  // through leaderboardStatusChanged. A Loading entry that a failed ride
  // left behind is loaded again once kStaleLoadingSeconds have passed.
  Leaderboard GetLeaderboard(const std::string& level, const std::string& scope);
  // Applies a leaderboard answer: the rank of the player's best score, the
  // ghost to race (to the ghost storage), and the new Ready entry in the
  // cache, announced. False (nothing applied, logged) when the answer
  // breaks the protocol.
  bool ParseLeaderboard(const Map& answer);
  // Calls `done` with the picture at `url`: at once from the picture cache,
  // else once it is downloaded and decoded (PNG, at most kMaxPictureSide
  // pixels a side). Nothing is called back
  // when no picture comes; a later call tries again.
  static void LoadPicture(const std::string& url, std::function<void(Picture)> done);
  // Makes the ghost of a leaderboard row of `level` the level's ghost for
  // the next ride (GhostManager::Race); `done` (may be empty) learns whether
  // it is in place. False at once (nothing started) when the row has no ghost.
  static bool RaceGhost(const std::string& level, const Leaderboard::Row& row, std::function<void(bool)> done);
  // The ride the player picked to race next on `level`; none without a choice.
  static std::optional<engine::nrbf::Guid> RacedRide(const std::string& level);
  // Downloads `url` into a new file with a random name in the temporary
  // cache directory (written whole or not at all, at most
  // kMaxDownloadBytes) and calls `done` with its path, or none on any
  // failure. The receiver owns the file.
  static void DownloadFile(const std::string& url, std::function<void(std::optional<std::string>)> done);

  static constexpr int64_t kStaleLoadingSeconds = 30;
  static constexpr size_t kMaxDownloadBytes = 256 << 10;
  // Largest side of a picture (avatars are 64 pixels).
  static constexpr int kMaxPictureSide = 1024;

  std::map<std::string, Leaderboard> leaderboards;  // by Leaderboard::Key
  std::map<std::string, Picture> pictures;          // by address, for the whole run
  engine::Event<const Leaderboard&> leaderboardStatusChanged;

  // ---- sign-in (ServerManagerSignIn.cpp) ----
  // Asks the player to sign in with the social sign-in (the browser on the
  // desktop); `callback` gets whether a user is logged in afterwards. It
  // does not wait for the service's answer to "/auth".
  static void FacebookLogIn(std::function<void(bool)> callback);
  // The SDK reports a login and the service lists that user's "facebook" account.
  static bool IsLoggedIn();
  // The accounts map holds exactly `id` for `provider`.
  static bool CheckAccount(const std::string& provider, const std::string& id);
  // The social SDK reports a user logged in.
  bool loggedIn() const;
  // The social sign-in of this client (null before Awake).
  ISocialSdk* socialSdk() const { return sdk_.get(); }
  // What clients made from now on use as their social sign-in; empty: the
  // desktop's browser sign-in (OpenIdSignIn).
  using SocialSdkFactory = std::function<std::unique_ptr<ISocialSdk>(ServerManager&)>;
  static void UseSocialSdk(SocialSdkFactory factory);

  // ---- request conventions ----
  // The request ended without a network error, with status 200 and a body.
  static bool isValid(const engine::WebRequest* request);
  // The body as a JSON object when the request is valid; none otherwise.
  static std::optional<Map> response(const engine::WebRequest* request);
  // Adds the six device keys to `body` ("player", "playerUuid", "version",
  // "platform", "deviceModel", "osVersion").
  static void SetDeviceInfo(Map& body);
  // A new map with only the device keys.
  static Map PrepareData();

  // Requests to the service: a JSON body, or bytes as "application/binary",
  // to base + `path`; any method to a full address. Each carries the four
  // identity headers when its address begins with the base address. Null
  // (to be awaited as a failure at once) when offline or when the embedded
  // service did not start; sent by the caller.
  Request JsonRequest(const std::string& path, const Map& body) const;
  Request BinaryRequest(const std::string& path, std::string bytes) const;
  Request AddressRequest(const std::string& method, const std::string& url,
                         std::optional<std::string> bytes = std::nullopt) const;
  // Where the service is: empty while the embedded service starts, and when offline.
  const std::string& baseAddress() const { return base_; }
  // The game runs without any service.
  bool offline() const { return offline_; }

  // ---- state of the client ----
  bool started = false;
  bool _initialized = false;
  std::optional<Map> auth;
  std::map<std::string, std::optional<std::string>> _accounts;
  std::optional<std::string> idfa;  // the desktop has no advertising identifier
  bool lat = false;
  std::optional<std::vector<Friend>> friends;
  std::string remoteConfigurationFilePath;
  cragway::RemoteConfiguration _remoteConfiguration;
  engine::Event<> remoteConfigurationLoaded;
  std::optional<Gift> _gift;
  std::optional<Message> message;

  cragway::RemoteConfiguration remoteConfiguration() const override { return _remoteConfiguration; }
  const std::optional<Gift>& gift() const { return _gift; }
  void setGift(std::optional<Gift> g) { _gift = std::move(g); }
  bool HasMessage() const { return message.has_value(); }
  std::optional<Message> NextMessage();

  // Applies a start, refresh, sign-in or level-purchase answer to the game
  // state, section by section.
  void ParseResponse(const Map& response);
  // Replaces the local state with the service's "state" object.
  void RestoreState(const Map& state);
  // Writes the configuration in force to the cache file (atomically).
  void SaveRemoteConfiguration();
  // The cached configuration of this application version, else the built-in one.
  void LoadRemoteConfiguration();

  void Awake() override;
  void OnDestroy() override;
  ServerManager();
  ~ServerManager() override;

 private:
  engine::Routine StartRoutine();
  engine::Routine RefreshRoutine();
  engine::Routine AuthRoutine(Map signIn);
  // Sign-in steps (ServerManagerSignIn.cpp).
  void StartSocialSdk();
  void OnSocialInitComplete();
  engine::Routine WaitForLogin();
  void SocialSignIn();
  // Marks cached leaderboards (friends only, or all) for reload.
  void ReloadLeaderboards(bool friendsOnly);
  engine::Routine BuyLevelRoutine(std::string level, Price price);
  engine::Routine BuyVehicleRoutine(std::string vehicle, std::function<void(bool)> callback);
  engine::Routine ReportRoutine(std::string path, Map body);
  engine::Routine RideRoutine(RideUpload ride, GhostBytesSource ghostBytes);
  engine::Routine LoadRoutine(std::string level, std::string scope);
  engine::Routine PictureRoutine(std::string url, std::function<void(Picture)> done);
  engine::Routine DownloadRoutine(std::string url, std::function<void(std::optional<std::string>)> done);
  void Announce(const Leaderboard& board);
  // Returns once the service address is known (the embedded service has
  // started) or it is clear there is none.
  engine::Routine AwaitService();
  bool serviceKnown();
  Map StartBody();
  engine::WebRequestOptions RequestOptions() const;
  void AddHeaders(engine::WebRequest& request) const;

  ServiceSettings settings_;
  std::string base_;
  bool offline_ = false;
  std::unique_ptr<EmbeddedService> embedded_;
  std::unique_ptr<ISocialSdk> sdk_;
  bool owner_ = false;  // this component is the instance
  // Leaderboards a ride left Loading without an answer for them, with the
  // time (Unix seconds) the ride ended; and the keys a load is under way for.
  std::map<std::string, int64_t> staleLoading_;
  std::set<std::string> loadsInFlight_;
};

}  // namespace cragway
