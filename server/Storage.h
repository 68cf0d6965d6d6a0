#pragma once

// What the service keeps, behind one interface; SqlStorage implements it on
// either database engine with the same statements and migrations.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/Database.h"
#include "server/RankIndex.h"

#include <nlohmann/json.hpp>

namespace cragway::server {

struct Profile {
  int64_t id = 0;  // sent to the game as "playerId"
  std::string uuid;
  std::string invite;
  std::optional<std::string> nick;
  std::optional<std::string> country;
};

enum class Binding { Known, Created, OtherDevice };

struct BindResult {
  Binding binding = Binding::Known;
  Profile profile;  // empty for OtherDevice
};

// What the game says about itself in "/start"; absent texts stay absent.
struct DeviceInfo {
  std::string version, platform;  // from the headers
  std::optional<std::string> deviceModel, osVersion, language, preferredLanguage;
  std::optional<int64_t> tzOffset;
};

struct VehicleState {
  std::string vehicle;
  std::array<int64_t, 4> upgrades{};
};

struct ScoreState {
  std::string level;
  double progress = 0;
  bool completed = false;
  int64_t distance = 0;
  double time = 0;
};

struct MirrorState {
  int64_t jams = 0, coins = 0;
  std::vector<VehicleState> vehicles;  // in the game's order
  std::vector<ScoreState> scores;
};

enum class Purchase { Charged, AlreadyRecorded, TooFew };

struct EventRecord {
  std::string uuid;
  int64_t profileId = 0;
  std::string event;
  int64_t value = 0;
  std::string data;  // the event's other keys as a JSON object text
  std::string version, platform;
  int64_t at = 0;
};

struct Account {
  std::string provider, id;
};

// A friend as "friends" lists it: the invitation code, the nick and how
// many vehicles and level scores the mirror holds.
struct FriendEntry {
  int64_t id = 0;
  std::string invite;
  std::optional<std::string> nick;
  int64_t vehicles = 0, scores = 0;
};

// A finished ride as "/ride" reports it.
struct RideRecord {
  std::string uuid;
  int64_t profileId = 0;
  std::string world, level, vehicle;
  std::array<int64_t, 4> upgrades{};
  std::string reason;
  double progress = 0;
  bool completed = false;
  int64_t distance = 0;
  double time = 0;
  int64_t coins = 0;
  int64_t reportedAt = 0;  // the game's clock
  int64_t at = 0;          // ours
};

enum class RideStatus : int64_t { Unchecked = 0, Checked = 1, Refused = 2 };

struct StoredRide {
  int64_t id = 0;
  std::string uuid;
  int64_t profileId = 0;
  std::string level;
  int64_t distance = 0;
  double time = 0;
  bool completed = false;
  RideStatus status = RideStatus::Unchecked;
  bool hasGhost = false;
  bool best = false;  // the player's best on the level
};

struct RideResult {
  StoredRide ride;
  bool duplicate = false;   // this ride was stored before (same profile)
  bool otherOwner = false;  // the uuid belongs to another profile's ride; nothing stored
  bool becameBest = false;  // this call made it the player's best
};

// The player's best ride on a level after a change; none: no ride counts.
struct BestChange {
  std::string level;
  std::optional<int64_t> rideId;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // Finds the profile or creates it bound to this device (hash only).
  virtual BindResult BindProfile(const std::string& uuid, const std::string& deviceHash, int64_t now) = 0;
  // Stores the device information and, when given, replaces the mirror.
  virtual void RecordStart(int64_t profileId, const DeviceInfo& info, const std::optional<MirrorState>& state,
                           int64_t now) = 0;
  virtual MirrorState LoadState(int64_t profileId) = 0;
  virtual std::vector<Account> Accounts(int64_t profileId) = 0;
  // Gem purchase of a vehicle: written once to the ledger, charged to the
  // mirrored gems only when they cover the price.
  virtual Purchase BuyVehicle(int64_t profileId, const std::string& vehicle, int64_t jams, int64_t now) = 0;
  // Level purchase report: written once; the mirror gets the level and pays
  // what the game paid, down to zero.
  virtual Purchase BuyLevel(int64_t profileId, const std::string& level, int64_t jams, int64_t coins,
                            int64_t now) = 0;
  // A developer gift taken once per profile; its gems join the mirror.
  virtual bool ConsumeGift(int64_t profileId, const std::string& gift, int64_t jams, int64_t now) = 0;
  virtual bool GiftConsumed(int64_t profileId, const std::string& gift) = 0;
  // True the first time a message goes to a profile.
  virtual bool MarkMessageShown(int64_t profileId, const std::string& message, int64_t now) = 0;
  // False when an event with this uuid is already stored.
  virtual bool RecordEvent(const EventRecord& e) = 0;
  virtual void RegisterDevice(int64_t profileId, const std::optional<std::string>& oneSignalId,
                              const std::optional<std::string>& msgId, int64_t now) = 0;
  virtual std::optional<EventRecord> FindEvent(const std::string& uuid) = 0;
  virtual int64_t CountEvents() = 0;
  // Rides. RecordRide stores the ride once (by uuid) and keeps the player's
  // best per level (farther, then faster, then earlier; refused rides never
  // count).
  virtual RideResult RecordRide(const RideRecord& r) = 0;
  virtual std::optional<StoredRide> FindRide(const std::string& uuid) = 0;
  // Stores the ghost of a ride once (false when one is stored already) with
  // the check's verdict; a refused ride leaves the player's best, which then
  // falls back to the best ride that still counts (returned).
  virtual bool StoreGhost(int64_t rideId, const std::vector<uint8_t>& bytes, bool agrees, const std::string& note,
                          int64_t now, std::optional<BestChange>* change) = 0;
  // The ghost of a ride that counts; none for unknown, ghostless or refused rides.
  virtual std::optional<std::vector<uint8_t>> LoadGhost(const std::string& rideUuid) = 0;
  // The best rides as the leaderboards show them: all of them, or one.
  virtual std::vector<RankedRide> LoadBestRides() = 0;
  virtual std::optional<RankedRide> LoadRankedRide(int64_t rideId) = 0;
  // A player's best ride on a level as the leaderboards show it, if any.
  virtual std::optional<RankedRide> LoadBestRide(int64_t profileId, const std::string& level) = 0;
  // Tells the other service processes on the same database that a
  // player's ranks changed (PostgreSQL: a notification on
  // kRankChannel; SQLite serves one process and sends nothing).
  virtual void AnnounceRankChange(const std::string& payload) = 0;
  // Where the other processes' announcements can be heard; null on SQLite.
  virtual std::unique_ptr<ChangeListener> ListenForRankChanges() = 0;
  // Sets the profile's country unless it has one.
  virtual void SetCountry(int64_t profileId, const std::string& country) = 0;
  virtual std::optional<Profile> FindProfileById(int64_t profileId) = 0;
  // Friends. An invitation code names one profile (codes are upper case).
  virtual std::optional<Profile> FindProfileByInvite(const std::string& invite) = 0;
  // Makes two different profiles friends, both ways; true when they were
  // not friends before.
  virtual bool AddFriendship(int64_t a, int64_t b, int64_t now) = 0;
  // A player's friends, oldest friendship first.
  virtual std::vector<FriendEntry> Friends(int64_t profileId) = 0;
  // Operator commands: everything stored about one player, and its deletion
  // (rides, ghosts, mirror, ledger, events, friendships, profile). False:
  // unknown profile.
  virtual std::optional<nlohmann::ordered_json> ExportPlayer(const std::string& uuid) = 0;
  virtual std::optional<int64_t> DeletePlayer(const std::string& uuid) = 0;
  virtual int SchemaVersion() = 0;
  // The database under this storage, for the parts of the service that keep
  // tables of their own (sign-in); none for a storage without one.
  virtual Database* database() { return nullptr; }
  virtual bool Healthy() = 0;
};

std::unique_ptr<Storage> OpenStorage(const std::string& url, int connections);
inline constexpr const char* kRankChannel = "cragway_ranks";

// The schema, in versions; applied in order inside one transaction each.
void Migrate(Connection& c);
int LatestSchemaVersion();

}  // namespace cragway::server
