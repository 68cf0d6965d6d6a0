// The service's storage on a Database: the same statements on SQLite and
// PostgreSQL (ON CONFLICT and RETURNING are common to both).
#include <algorithm>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "server/SignInStore.h"
#include "server/Storage.h"

namespace cragway::server {
namespace {

// Invitation codes: 8 characters without look-alikes (0/O, 1/I/L).
std::string NewInvite() {
  // The array holds 31 characters plus the terminating zero, hence the minus one below. A random
  // byte of 33 gives 33 % 31 = 2, which picks '4'.
  static const char alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw DatabaseError("no random source");
  std::string code;
  for (unsigned char b : bytes) code.push_back(alphabet[b % (sizeof alphabet - 1)]);
  return code;
}

// The encoder writes 4 characters for every 3 bytes begun, plus a terminating zero that needs room
// in the buffer. For 4 bytes that is 4 * 2 + 1 = 9; the encoder returns 8, and the resize drops
// the zero.
std::string Base64(const std::vector<uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// `size` is the original byte count, stored beside the text because the decoded length alone is
// not exact. A ghost of 4 bytes is stored as 8 characters, decodes to 6 bytes and is cut back to
// 4. Text that does not decode, or decodes to fewer bytes than `size`, throws.
std::vector<uint8_t> FromBase64(const std::string& text, size_t size) {
  std::vector<uint8_t> out(3 * (text.size() / 4) + 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0 || static_cast<size_t>(n) < size) throw DatabaseError("a stored ghost is damaged");
  out.resize(size);  // the decoder counts the padding as bytes
  return out;
}

// The arguments are column indexes, so a query may place the three parts of the key wherever it
// likes.
RideKey KeyOf(const SqlRow& r, size_t distance, size_t time, size_t id) {
  return {r.Int(distance), r.Real(time), r.Int(id)};
}

// Starts from best_rides, so a ride that is not a player's current best for its level does not
// appear. Ranked reads these columns by position, and callers append their own WHERE clause with a
// leading space.
constexpr const char* kRankedSelect =
    "SELECT r.id, r.uuid, r.profile_id, r.level, p.nick, p.country, r.vehicle, r.distance, r.time, r.progress, "
    "r.completed, (SELECT COUNT(*) FROM ghosts g WHERE g.ride_id = r.id) "
    "FROM best_rides b JOIN rides r ON r.id = b.ride_id JOIN profiles p ON p.id = b.profile_id";

// A missing nick or country becomes an empty string here, while Profile keeps them optional.
RankedRide Ranked(const SqlRow& r) {
  RankedRide x;
  x.rideId = r.Int(0);
  x.rideUuid = r.Text(1);
  x.profileId = r.Int(2);
  x.level = r.Text(3);
  x.nick = r.OptText(4).value_or("");
  x.country = r.OptText(5).value_or("");
  x.vehicle = r.Text(6);
  x.distance = r.Int(7);
  x.time = r.Real(8);
  x.progress = r.Real(9);
  x.completed = r.Int(10) != 0;
  x.hasGhost = r.Int(11) != 0;
  return x;
}

// An absent value is bound as SQL NULL, so the column is cleared and not left as it was.
SqlValue Opt(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); }
SqlValue Opt(const std::optional<int64_t>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); }

class SqlStorage final : public Storage {
 public:
  // The schema is migrated before the object can be used, so the methods below may rely on their
  // tables. If the migration throws, no storage comes into being.
  SqlStorage(std::unique_ptr<Database> db, std::string url) : db_(std::move(db)), url_(std::move(url)) {
    auto c = db_->Acquire();
    Migrate(*c);
  }

  // Looks up the uuid on a reader first, so a returning player needs no write connection. The
  // stored device hash decides the outcome in either path: Bound answers OtherDevice when it
  // differs, even right after a lost race to create the profile.
  BindResult BindProfile(const std::string& uuid, const std::string& deviceHash, int64_t now) override {
    const std::string select = "SELECT id, device_hash, invite, nick, country FROM profiles WHERE uuid = $1";
    SqlRows rows = db_->AcquireReader()->Query(select, {uuid});
    if (!rows.empty()) return Bound(rows[0], uuid, deviceHash, Binding::Known);
    auto c = db_->Acquire();
    Binding binding = Binding::Known;
    // The look-up after each insert tells the two conflicts apart. If another request created the
    // same uuid, the row is found and the binding stays Known. If only the invitation code
    // collided, nothing is found and the next round draws a new code. After five rounds without a
    // row the method throws.
    for (int attempt = 0; rows.empty() && attempt < 5; ++attempt) {
      // A new profile, bound to the device that announced it. A concurrent
      // first request or an invitation code collision falls through to the
      // next look-up.
      auto inserted = c->Query(
          "INSERT INTO profiles (uuid, device_hash, invite, created_at, seen_at) VALUES ($1, $2, $3, $4, $4) "
          "ON CONFLICT DO NOTHING RETURNING id",
          {uuid, deviceHash, NewInvite(), now});
      if (!inserted.empty()) binding = Binding::Created;
      rows = c->Query(select, {uuid});
    }
    if (rows.empty()) throw DatabaseError("profile could not be created");
    return Bound(rows[0], uuid, deviceHash, binding);
  }

  // Updates the device fields and, when a state was reported, replaces the mirrored one, all in
  // one transaction so that readers never find half a state. Without a state the earlier mirror is
  // kept.
  void RecordStart(int64_t profileId, const DeviceInfo& info, const std::optional<MirrorState>& state,
                   int64_t now) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    c->Execute(
        "UPDATE profiles SET version = $2, platform = $3, device_model = $4, os_version = $5, language = $6, "
        "preferred_language = $7, tz_offset = $8, seen_at = $9 WHERE id = $1",
        {profileId, info.version, info.platform, Opt(info.deviceModel), Opt(info.osVersion), Opt(info.language),
         Opt(info.preferredLanguage), Opt(info.tzOffset), now});
    if (state) {
      // Sets state_reported_at, the column SignInStore::HasState tests to learn whether a profile
      // has a mirrored state.
      c->Execute("UPDATE profiles SET jams = $2, coins = $3, state_reported_at = $4 WHERE id = $1",
                 {profileId, state->jams, state->coins, now});
      // The old rows go first, so a vehicle missing from the new report disappears instead of
      // lingering. Scores are replaced in the same way below.
      c->Execute("DELETE FROM profile_vehicles WHERE profile_id = $1", {profileId});
      // Numbers the vehicles 0, 1, 2 in the order of the report, and LoadState sorts by this
      // number to give the same order back.
      int64_t position = 0;
      for (const auto& v : state->vehicles) {
        c->Execute(
            "INSERT INTO profile_vehicles (profile_id, vehicle, position, upgrade0, upgrade1, upgrade2, upgrade3) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7)",
            {profileId, v.vehicle, position++, v.upgrades[0], v.upgrades[1], v.upgrades[2], v.upgrades[3]});
      }
      c->Execute("DELETE FROM profile_scores WHERE profile_id = $1", {profileId});
      for (const auto& s : state->scores) {
        c->Execute(
            "INSERT INTO profile_scores (profile_id, level, progress, completed, distance, time) "
            "VALUES ($1, $2, $3, $4, $5, $6)",
            {profileId, s.level, s.progress, int64_t{s.completed ? 1 : 0}, s.distance, s.time});
      }
    }
    t.Commit();
  }

  // An unknown profile gives a default MirrorState, not an error, so callers cannot use the result
  // to test whether the profile exists.
  MirrorState LoadState(int64_t profileId) override {
    auto c = db_->AcquireReader();
    MirrorState s;
    auto p = c->Query("SELECT jams, coins FROM profiles WHERE id = $1", {profileId});
    if (p.empty()) return s;
    s.jams = p[0].Int(0);
    s.coins = p[0].Int(1);
    for (const auto& r : c->Query(
             "SELECT vehicle, upgrade0, upgrade1, upgrade2, upgrade3 FROM profile_vehicles WHERE profile_id = $1 "
             "ORDER BY position",
             {profileId})) {
      s.vehicles.push_back({r.Text(0), {r.Int(1), r.Int(2), r.Int(3), r.Int(4)}});
    }
    for (const auto& r : c->Query(
             "SELECT level, progress, completed, distance, time FROM profile_scores WHERE profile_id = $1 "
             "ORDER BY level",
             {profileId})) {
      s.scores.push_back({r.Text(0), r.Real(1), r.Int(2) != 0, r.Int(3), r.Real(4)});
    }
    return s;
  }

  std::vector<Account> Accounts(int64_t profileId) override {
    auto c = db_->AcquireReader();
    std::vector<Account> out;
    for (const auto& r : c->Query(
             "SELECT provider, account_id FROM accounts WHERE profile_id = $1 ORDER BY provider", {profileId}))
      out.push_back({r.Text(0), r.Text(1)});
    return out;
  }

  // Records the purchase, charges the profile and adds the vehicle in one transaction. The ledger
  // insert comes first because its conflict is what detects a repeated request; a repeat returns
  // before anything is charged. Returning without Commit undoes whatever the transaction did. With
  // 50 jams and a price of 80 the update matches no row, so the ledger entry is undone and the
  // same purchase can be tried again later.
  Purchase BuyVehicle(int64_t profileId, const std::string& vehicle, int64_t jams, int64_t now) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    if (!InsertPurchase(*c, profileId, "vehicle", vehicle, jams, 0, now)) return Purchase::AlreadyRecorded;
    // The check and the charge are one statement, so two purchases at once
    // cannot both spend the same gems.
    if (c->Execute("UPDATE profiles SET jams = jams - $2 WHERE id = $1 AND jams >= $2", {profileId, jams}) != 1)
      return Purchase::TooFew;  // rolled back: no ledger entry either
    int64_t position = NextVehiclePosition(*c, profileId);
    // A row that is already there, for instance from a reported state, is kept with its upgrades
    // instead of being reset to zeros.
    c->Execute(
        "INSERT INTO profile_vehicles (profile_id, vehicle, position, upgrade0, upgrade1, upgrade2, upgrade3) "
        "VALUES ($1, $2, $3, 0, 0, 0, 0) ON CONFLICT DO NOTHING",
        {profileId, vehicle, position});
    t.Commit();
    return Purchase::Charged;
  }

  // Unlike BuyVehicle, this does not refuse a balance that is too small.
  Purchase BuyLevel(int64_t profileId, const std::string& level, int64_t jams, int64_t coins,
                    int64_t now) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    if (!InsertPurchase(*c, profileId, "level", level, jams, coins, now)) return Purchase::AlreadyRecorded;
    // Each balance stops at zero: 30 jams less a price of 50 leaves 0, while 80 less 50 leaves 30.
    // The purchase is recorded with the full price either way.
    c->Execute(
        "UPDATE profiles SET jams = CASE WHEN jams > $2 THEN jams - $2 ELSE 0 END, "
        "coins = CASE WHEN coins > $3 THEN coins - $3 ELSE 0 END WHERE id = $1",
        {profileId, jams, coins});
    // Adds an empty score row for the level, and leaves a score that already exists as it is.
    c->Execute(
        "INSERT INTO profile_scores (profile_id, level, progress, completed, distance, time) "
        "VALUES ($1, $2, 0, 0, 0, 0) ON CONFLICT DO NOTHING",
        {profileId, level});
    t.Commit();
    return Purchase::Charged;
  }

  // The insert is the test for "not consumed yet", so of two requests for the same gift only one
  // adds the jams. Sharing a transaction keeps a gift from being marked consumed without its jams
  // being credited.
  bool ConsumeGift(int64_t profileId, const std::string& gift, int64_t jams, int64_t now) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    if (c->Execute(
            "INSERT INTO gifts_consumed (profile_id, gift, jams, created_at) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT DO NOTHING",
            {profileId, gift, jams, now}) != 1)
      return false;
    c->Execute("UPDATE profiles SET jams = jams + $2 WHERE id = $1", {profileId, jams});
    t.Commit();
    return true;
  }

  bool GiftConsumed(int64_t profileId, const std::string& gift) override {
    auto c = db_->AcquireReader();
    return !c->Query("SELECT 1 FROM gifts_consumed WHERE profile_id = $1 AND gift = $2", {profileId, gift}).empty();
  }

  // True only for the call that stored the row, so a repeat for the same message gives false.
  bool MarkMessageShown(int64_t profileId, const std::string& message, int64_t now) override {
    auto c = db_->Acquire();
    return c->Execute(
               "INSERT INTO messages_shown (profile_id, message, created_at) VALUES ($1, $2, $3) "
               "ON CONFLICT DO NOTHING",
               {profileId, message, now}) == 1;
  }

  // Returns false when the insert conflicts with a stored event, so a resent event is not counted
  // twice.
  bool RecordEvent(const EventRecord& e) override {
    auto c = db_->Acquire();
    const std::string insert =
        "INSERT INTO events (uuid, profile_id, event, value, data, version, platform, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING";
    const SqlParams params{e.uuid, e.profileId, e.event, e.value, e.data, e.version, e.platform, e.at};
    if (c->dialect() == Dialect::Postgres) {
      // Telemetry does not wait for its commit to reach the disk (the same
      // promise SQLite's WAL mode with synchronous=NORMAL gives every
      // commit): a crash may lose the last moments of events, never
      // consistency. Purchases keep waiting for theirs.
      Transaction t(*c);
      // SET LOCAL ends with the transaction, which is why a single insert gets one here. A plain
      // SET would stay on the connection and weaken the commits of whoever uses it next.
      c->Script("SET LOCAL synchronous_commit TO off");
      bool fresh = c->Execute(insert, params) == 1;
      t.Commit();
      return fresh;
    }
    return c->Execute(insert, params) == 1;
  }

  // Both ids are overwritten on a repeat, so an id left out of the new registration is cleared,
  // not kept.
  void RegisterDevice(int64_t profileId, const std::optional<std::string>& oneSignalId,
                      const std::optional<std::string>& msgId, int64_t now) override {
    auto c = db_->Acquire();
    c->Execute(
        "INSERT INTO push_registrations (profile_id, one_signal_id, msg_id, updated_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (profile_id) DO UPDATE SET one_signal_id = excluded.one_signal_id, msg_id = excluded.msg_id, "
        "updated_at = excluded.updated_at",
        {profileId, Opt(oneSignalId), Opt(msgId), now});
  }

  std::optional<EventRecord> FindEvent(const std::string& uuid) override {
    auto c = db_->AcquireReader();
    auto r = c->Query(
        "SELECT uuid, profile_id, event, value, data, version, platform, created_at FROM events WHERE uuid = $1",
        {uuid});
    if (r.empty()) return std::nullopt;
    return EventRecord{r[0].Text(0), r[0].Int(1), r[0].Text(2), r[0].Int(3),
                       r[0].Text(4), r[0].Text(5), r[0].Text(6), r[0].Int(7)};
  }

  int64_t CountEvents() override {
    auto c = db_->AcquireReader();
    // COUNT without GROUP BY yields one row even for an empty table, so the first row can be read
    // without a check.
    return c->Query("SELECT COUNT(*) FROM events")[0].Int(0);
  }

  // Stores a ride once per uuid and moves the player's best place for the level when the new ride
  // beats it. The early returns leave without Commit, which loses nothing because the insert did
  // not add a row.
  RideResult RecordRide(const RideRecord& r) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    // Must come before the best ride is read. Otherwise two transactions could both compare with
    // the same old best, and the slower, worse ride could overwrite the better one.
    LockProfile(*c, "$1", {r.profileId});
    RideResult out;
    // Kept as one text column, so upgrades of 3, 0, 2 and 1 are stored as "3,0,2,1".
    std::string upgrades = std::to_string(r.upgrades[0]) + "," + std::to_string(r.upgrades[1]) + "," +
                           std::to_string(r.upgrades[2]) + "," + std::to_string(r.upgrades[3]);
    auto inserted = c->Query(
        "INSERT INTO rides (uuid, profile_id, world, level, vehicle, upgrades, reason, progress, completed, distance, "
        "time, coins, reported_at, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) "
        "ON CONFLICT DO NOTHING RETURNING id",
        {r.uuid, r.profileId, r.world, r.level, r.vehicle, upgrades, r.reason, r.progress,
         int64_t{r.completed ? 1 : 0}, r.distance, r.time, r.coins, r.reportedAt, r.at});
    // The insert met a conflict. A ride of the same player under this uuid is a repeated report
    // and is returned as stored, not as sent. In the other cases only otherOwner is set, so
    // nothing of another player's ride is handed back.
    if (inserted.empty()) {
      auto existing = FindRideOn(*c, r.uuid);
      if (!existing || existing->profileId != r.profileId) {
        out.otherOwner = true;
        return out;
      }
      out.ride = *existing;
      out.duplicate = true;
      return out;
    }
    out.ride.id = inserted[0].Int(0);
    out.ride.uuid = r.uuid;
    out.ride.profileId = r.profileId;
    out.ride.level = r.level;
    out.ride.distance = r.distance;
    out.ride.time = r.time;
    out.ride.completed = r.completed;
    auto best = c->Query(
        "SELECT r.distance, r.time, r.id FROM best_rides b JOIN rides r ON r.id = b.ride_id "
        "WHERE b.profile_id = $1 AND b.level = $2",
        {r.profileId, r.level});
    // The smaller key is the better ride. This order has to agree with the ORDER BY in StoreGhost,
    // or the ride promoted after a refusal would not be the one that would have won here.
    const RideKey mine{r.distance, r.time, out.ride.id};
    if (best.empty() || mine < KeyOf(best[0], 0, 1, 2)) {
      // The conflict target keeps one row per profile and level, so the first ride inserts it and
      // later better ones only repoint it.
      c->Execute(
          "INSERT INTO best_rides (profile_id, level, ride_id) VALUES ($1, $2, $3) "
          "ON CONFLICT (profile_id, level) DO UPDATE SET ride_id = excluded.ride_id",
          {r.profileId, r.level, out.ride.id});
      out.becameBest = true;
      out.ride.best = true;
    }
    t.Commit();
    return out;
  }

  std::optional<StoredRide> FindRide(const std::string& uuid) override {
    auto c = db_->AcquireReader();
    return FindRideOn(*c, uuid);
  }

  // Stores the ghost of a ride together with the verdict on it. The first ghost counts: a second
  // one for the same ride returns false and changes neither status nor best place. When the ghost
  // disagrees and the ride held the best place, the next best ride takes over in the same
  // transaction.
  bool StoreGhost(int64_t rideId, const std::vector<uint8_t>& bytes, bool agrees, const std::string& note,
                  int64_t now, std::optional<BestChange>* change) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    // Only the ride is known here, so the subquery finds its owner. RecordRide takes the same
    // lock, which keeps a new ride from changing the best place while this method chooses a
    // successor.
    LockProfile(*c, "(SELECT profile_id FROM rides WHERE id = $1)", {rideId});
    // The size saved is that of the raw bytes, not of the base64 text, because FromBase64 trims to
    // it.
    if (c->Execute("INSERT INTO ghosts (ride_id, data, size, created_at) VALUES ($1, $2, $3, $4) "
                   "ON CONFLICT DO NOTHING",
                   {rideId, Base64(bytes), static_cast<int64_t>(bytes.size()), now}) != 1)
      return false;
    c->Execute("UPDATE rides SET status = $2, check_note = $3 WHERE id = $1",
               {rideId, static_cast<int64_t>(agrees ? RideStatus::Checked : RideStatus::Refused),
                agrees ? SqlValue(nullptr) : SqlValue(note)});
    if (!agrees) {
      auto ride = c->Query("SELECT profile_id, level FROM rides WHERE id = $1", {rideId});
      const int64_t profile = ride[0].Int(0);
      const std::string level = ride[0].Text(1);
      auto isBest = c->Query("SELECT 1 FROM best_rides WHERE ride_id = $1", {rideId});
      if (!isBest.empty()) {
        // The ride was marked refused above, so the status filter already leaves it out; with the
        // steps swapped it could succeed itself. Distance counts first, then the shorter time,
        // then the older id. Among (1000, 60.0, id 3), (1000, 55.5, id 7) and (900, 40.0, id 2)
        // the choice is id 7.
        auto next = c->Query(
            "SELECT id FROM rides WHERE profile_id = $1 AND level = $2 AND status <> 2 "
            "ORDER BY distance DESC, time ASC, id ASC LIMIT 1",
            {profile, level});
        // An empty rideId tells the caller that the player has no ranked ride left on this level.
        BestChange bc{level, std::nullopt};
        if (next.empty()) {
          c->Execute("DELETE FROM best_rides WHERE profile_id = $1 AND level = $2", {profile, level});
        } else {
          bc.rideId = next[0].Int(0);
          c->Execute("UPDATE best_rides SET ride_id = $3 WHERE profile_id = $1 AND level = $2",
                     {profile, level, *bc.rideId});
        }
        // Written only when the best place moved, so the caller should pass it in empty to tell
        // that from no change.
        if (change) *change = bc;
      }
    }
    t.Commit();
    return true;
  }

  // A refused ride gives nullopt just like a ride without a ghost, though its data stays in the
  // table and still appears in ExportPlayer.
  std::optional<std::vector<uint8_t>> LoadGhost(const std::string& rideUuid) override {
    auto c = db_->AcquireReader();
    auto r = c->Query(
        "SELECT g.data, g.size FROM rides r JOIN ghosts g ON g.ride_id = r.id WHERE r.uuid = $1 AND r.status <> 2",
        {rideUuid});
    if (r.empty()) return std::nullopt;
    return FromBase64(r[0].Text(0), static_cast<size_t>(r[0].Int(1)));
  }

  std::vector<RankedRide> LoadBestRides() override {
    auto c = db_->AcquireReader();
    std::vector<RankedRide> out;
    for (const auto& r : c->Query(kRankedSelect)) out.push_back(Ranked(r));
    return out;
  }

  // Matches on best_rides, so a ride that exists but is not a current best gives nullopt.
  std::optional<RankedRide> LoadRankedRide(int64_t rideId) override {
    auto c = db_->AcquireReader();
    auto r = c->Query(std::string(kRankedSelect) + " WHERE b.ride_id = $1", {rideId});
    if (r.empty()) return std::nullopt;
    return Ranked(r[0]);
  }

  std::optional<RankedRide> LoadBestRide(int64_t profileId, const std::string& level) override {
    auto c = db_->AcquireReader();
    auto r = c->Query(std::string(kRankedSelect) + " WHERE b.profile_id = $1 AND b.level = $2", {profileId, level});
    if (r.empty()) return std::nullopt;
    return Ranked(r[0]);
  }

  // Does nothing on SQLite. The function pg_notify is used because the NOTIFY statement takes no
  // bound parameters.
  void AnnounceRankChange(const std::string& payload) override {
    if (db_->dialect() != Dialect::Postgres) return;
    auto c = db_->Acquire();
    c->Query("SELECT pg_notify($1, $2)", {std::string(kRankChannel), payload});
  }

  // Returns null on SQLite, so callers must check. LISTEN belongs to one database session, hence
  // the listener is opened from the URL and not on a connection borrowed from db_.
  std::unique_ptr<ChangeListener> ListenForRankChanges() override {
    if (db_->dialect() != Dialect::Postgres) return nullptr;
    return ListenPostgres(url_, kRankChannel);
  }

  void SetCountry(int64_t profileId, const std::string& country) override {
    auto c = db_->Acquire();
    // The IS NULL test makes the first country stick, and later calls change nothing.
    c->Execute("UPDATE profiles SET country = $2 WHERE id = $1 AND country IS NULL", {profileId, country});
  }

  std::optional<Profile> FindProfileById(int64_t profileId) override {
    auto c = db_->AcquireReader();
    auto r = c->Query("SELECT id, uuid, invite, nick, country FROM profiles WHERE id = $1", {profileId});
    if (r.empty()) return std::nullopt;
    return Profile{r[0].Int(0), r[0].Text(1), r[0].Text(2), r[0].OptText(3), r[0].OptText(4)};
  }

  std::optional<Profile> FindProfileByInvite(const std::string& invite) override {
    auto c = db_->AcquireReader();
    auto r = c->Query("SELECT id, uuid, invite, nick, country FROM profiles WHERE invite = $1", {invite});
    if (r.empty()) return std::nullopt;
    return Profile{r[0].Int(0), r[0].Text(1), r[0].Text(2), r[0].OptText(3), r[0].OptText(4)};
  }

  // A friendship is two rows, one in each direction, so Friends only has to look at profile_id.
  // Both go in with one transaction, so it is never stored half. A player cannot befriend himself.
  bool AddFriendship(int64_t a, int64_t b, int64_t now) override {
    if (a == b) return false;
    auto c = db_->Acquire();
    Transaction t(*c);
    const char* sql =
        "INSERT INTO friendships (profile_id, friend_id, created_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING";
    int64_t added = c->Execute(sql, {a, b, now});
    // A new friendship adds 2 rows and a repeat adds 0. If just one direction was present, the
    // count is 1 and the result is still true.
    added += c->Execute(sql, {b, a, now});
    t.Commit();
    return added > 0;
  }

  std::vector<FriendEntry> Friends(int64_t profileId) override {
    auto c = db_->AcquireReader();
    std::vector<FriendEntry> out;
    // The profile id breaks ties between friendships made at the same time, which keeps the list
    // in a stable order.
    for (const auto& r : c->Query(
             "SELECT p.id, p.invite, p.nick, "
             "(SELECT COUNT(*) FROM profile_vehicles v WHERE v.profile_id = p.id), "
             "(SELECT COUNT(*) FROM profile_scores s WHERE s.profile_id = p.id) "
             "FROM friendships f JOIN profiles p ON p.id = f.friend_id WHERE f.profile_id = $1 "
             "ORDER BY f.created_at, p.id",
             {profileId}))
      out.push_back({r.Int(0), r.Text(1), r.OptText(2), r.Int(3), r.Int(4)});
    return out;
  }

  // Collects what is stored about one player into a single JSON object, or gives nullopt for an
  // unknown uuid. The ordered JSON type keeps the keys in the order they are set here.
  std::optional<nlohmann::ordered_json> ExportPlayer(const std::string& uuid) override {
    using json = nlohmann::ordered_json;
    auto c = db_->AcquireReader();
    auto p = c->Query(
        "SELECT id, uuid, invite, nick, country, jams, coins, version, platform, device_model, os_version, "
        "language, preferred_language, tz_offset, created_at, seen_at FROM profiles WHERE uuid = $1",
        {uuid});
    if (p.empty()) return std::nullopt;
    const SqlRow& r = p[0];
    const int64_t id = r.Int(0);
    // These helpers turn a NULL column into a JSON null and serve the nullable columns. They refer
    // to `r`, which points into `p`, so `p` must stay alive while they are used.
    auto text = [&](size_t i) { return r.IsNull(i) ? json(nullptr) : json(r.Text(i)); };
    auto integer = [&](size_t i) { return r.IsNull(i) ? json(nullptr) : json(r.Int(i)); };
    json out;
    out["profile"] = {{"playerId", id}, {"uuid", r.Text(1)}, {"invite", r.Text(2)}, {"nick", text(3)},
                      {"country", text(4)}, {"jams", r.Int(5)}, {"coins", r.Int(6)}, {"version", text(7)},
                      {"platform", text(8)}, {"deviceModel", text(9)}, {"osVersion", text(10)},
                      {"language", text(11)}, {"preferredLanguage", text(12)}, {"tzOffset", integer(13)},
                      {"createdAt", r.Int(14)}, {"seenAt", r.Int(15)}};
    MirrorState s = LoadState(id);
    json vehicles = json::array();
    for (const auto& v : s.vehicles) vehicles.push_back({{"vehicle", v.vehicle}, {"upgrades", v.upgrades}});
    json scores = json::array();
    for (const auto& sc : s.scores)
      scores.push_back({{"level", sc.level}, {"progress", sc.progress}, {"completed", sc.completed},
                        {"distance", sc.distance}, {"time", sc.time}});
    out["vehicles"] = vehicles;
    out["scores"] = scores;
    json rides = json::array();
    // The LEFT JOIN keeps rides that have no ghost. Their ghost columns are NULL, and the "ghost"
    // key is then left out.
    for (const auto& x : c->Query(
             "SELECT r.uuid, r.world, r.level, r.vehicle, r.upgrades, r.reason, r.progress, r.completed, r.distance, "
             "r.time, r.coins, r.reported_at, r.created_at, r.status, r.check_note, g.data, g.size "
             "FROM rides r LEFT JOIN ghosts g ON g.ride_id = r.id WHERE r.profile_id = $1 ORDER BY r.id",
             {id})) {
      // Indexed by the stored status, so the order must follow its numbers. The clamp keeps the
      // index inside the table: a status of 5 would read "refused" and -1 "unchecked".
      static const char* kStatus[] = {"unchecked", "checked", "refused"};
      json ride{{"uuid", x.Text(0)}, {"world", x.Text(1)}, {"level", x.Text(2)}, {"vehicle", x.Text(3)},
                {"upgrades", x.Text(4)}, {"reason", x.Text(5)}, {"progress", x.Real(6)},
                {"completed", x.Int(7) != 0}, {"distance", x.Int(8)}, {"time", x.Real(9)}, {"coins", x.Int(10)},
                {"timestamp", x.Int(11)}, {"receivedAt", x.Int(12)},
                {"check", kStatus[std::clamp<int64_t>(x.Int(13), 0, 2)]}};
      if (!x.IsNull(14)) ride["checkNote"] = x.Text(14);
      if (!x.IsNull(15)) ride["ghost"] = x.Text(15);  // base64
      rides.push_back(ride);
    }
    out["rides"] = rides;
    json purchases = json::array();
    for (const auto& x : c->Query(
             "SELECT kind, item, jams, coins, created_at FROM purchases WHERE profile_id = $1 ORDER BY id", {id}))
      purchases.push_back({{"kind", x.Text(0)}, {"item", x.Text(1)}, {"jams", x.Int(2)}, {"coins", x.Int(3)},
                           {"at", x.Int(4)}});
    out["purchases"] = purchases;
    json events = json::array();
    // The event data is stored as text and parsed here so that it nests as JSON. The false
    // argument turns off parse exceptions, so one unreadable event does not abort the export.
    for (const auto& x : c->Query(
             "SELECT uuid, event, value, data, created_at FROM events WHERE profile_id = $1 ORDER BY created_at, uuid",
             {id}))
      events.push_back({{"uuid", x.Text(0)}, {"event", x.Text(1)}, {"value", x.Int(2)},
                        {"data", json::parse(x.Text(3), nullptr, false)}, {"at", x.Int(4)}});
    out["events"] = events;
    json accounts = json::array();
    for (const auto& a : Accounts(id)) accounts.push_back({{"provider", a.provider}, {"id", a.id}});
    out["accounts"] = accounts;
    json friends = json::array();
    for (const auto& x : c->Query(
             "SELECT p.uuid, p.invite, p.nick, f.created_at FROM friendships f JOIN profiles p ON p.id = f.friend_id "
             "WHERE f.profile_id = $1 ORDER BY f.created_at, p.id",
             {id}))
      friends.push_back({{"uuid", x.Text(0)}, {"invite", x.Text(1)},
                         {"nick", x.IsNull(2) ? json(nullptr) : json(x.Text(2))}, {"since", x.Int(3)}});
    out["friends"] = friends;
    ExportSignIn(*c, id, out);
    return out;
  }

  // Removes the player in one transaction, so a failure part way leaves everything in place.
  // Returns the id the profile had, or nullopt when the uuid is unknown.
  std::optional<int64_t> DeletePlayer(const std::string& uuid) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    auto p = c->Query("SELECT id FROM profiles WHERE uuid = $1", {uuid});
    if (p.empty()) return std::nullopt;
    const int64_t id = p[0].Int(0);
    // Has to come before the list below, which empties the accounts rows it searches by.
    DeleteSignIn(*c, id);
    // The order matters. Ghosts are found through rides, so they go before them, and the profile
    // goes last because the other rows refer to it. Friendships are removed in both directions, or
    // friends would keep a row pointing to a missing profile. A new table with player data needs
    // its own line here, and each statement may use only $1.
    for (const char* sql : {
             "DELETE FROM best_rides WHERE profile_id = $1",
             "DELETE FROM ghosts WHERE ride_id IN (SELECT id FROM rides WHERE profile_id = $1)",
             "DELETE FROM rides WHERE profile_id = $1",
             "DELETE FROM profile_vehicles WHERE profile_id = $1",
             "DELETE FROM profile_scores WHERE profile_id = $1",
             "DELETE FROM purchases WHERE profile_id = $1",
             "DELETE FROM gifts_consumed WHERE profile_id = $1",
             "DELETE FROM messages_shown WHERE profile_id = $1",
             "DELETE FROM events WHERE profile_id = $1",
             "DELETE FROM push_registrations WHERE profile_id = $1",
             "DELETE FROM accounts WHERE profile_id = $1",
             "DELETE FROM friendships WHERE profile_id = $1 OR friend_id = $1",
             "DELETE FROM profiles WHERE id = $1",
         })
      c->Execute(sql, {id});
    t.Commit();
    return id;
  }

  int SchemaVersion() override {
    auto c = db_->AcquireReader();
    auto r = c->Query("SELECT MAX(version) FROM schema_migrations");
    // MAX over an empty table gives one row holding NULL, which counts as version 0.
    return r.empty() || r[0].IsNull(0) ? 0 : static_cast<int>(r[0].Int(0));
  }

  // The storage keeps ownership, so a SignInStore built on this database must not outlive it.
  Database* database() override { return db_.get(); }

  // Tests a connection from Acquire, the kind that writes use, with a real round trip. A
  // DatabaseError becomes false; other exceptions pass through.
  bool Healthy() override {
    try {
      auto c = db_->Acquire();
      return !c->Query("SELECT 1").empty();
    } catch (const DatabaseError&) {
      return false;
    }
  }

 private:
  // Expects the columns in the order of the select in BindProfile. On a hash mismatch the profile
  // is left empty, so the caller learns nothing about it but that it belongs to another device.
  static BindResult Bound(const SqlRow& r, const std::string& uuid, const std::string& deviceHash, Binding b) {
    if (!SameHash(r.Text(1), deviceHash)) return {Binding::OtherDevice, {}};
    return {b, Profile{r.Int(0), uuid, r.Text(2), r.OptText(3), r.OptText(4)}};
  }

  // Collects the differences of all bytes instead of stopping at the first, so the time does not
  // depend on where two hashes of equal length differ.
  static bool SameHash(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
  }

  // Works on the connection it is given, so RecordRide can look up the ride inside its own
  // transaction and FindRide on a reader. The two counts serve as yes or no flags.
  static std::optional<StoredRide> FindRideOn(Connection& c, const std::string& uuid) {
    auto r = c.Query(
        "SELECT r.id, r.uuid, r.profile_id, r.level, r.distance, r.time, r.completed, r.status, "
        "(SELECT COUNT(*) FROM ghosts g WHERE g.ride_id = r.id), "
        "(SELECT COUNT(*) FROM best_rides b WHERE b.ride_id = r.id) FROM rides r WHERE r.uuid = $1",
        {uuid});
    if (r.empty()) return std::nullopt;
    StoredRide s;
    s.id = r[0].Int(0);
    s.uuid = r[0].Text(1);
    s.profileId = r[0].Int(2);
    s.level = r[0].Text(3);
    s.distance = r[0].Int(4);
    s.time = r[0].Real(5);
    s.completed = r[0].Int(6) != 0;
    s.status = static_cast<RideStatus>(r[0].Int(7));
    s.hasGhost = r[0].Int(8) != 0;
    s.best = r[0].Int(9) != 0;
    return s;
  }

  // True when the ledger row is new, false when the purchase was already there. Callers run it
  // inside their transaction, so a purchase that fails later takes its ledger row back with it.
  static bool InsertPurchase(Connection& c, int64_t profileId, const char* kind, const std::string& item,
                             int64_t jams, int64_t coins, int64_t now) {
    return c.Execute(
               "INSERT INTO purchases (profile_id, kind, item, jams, coins, created_at) "
               "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
               {profileId, std::string(kind), item, jams, coins, now}) == 1;
  }

  static int64_t NextVehiclePosition(Connection& c, int64_t profileId) {
    // With positions 0, 1 and 4 the next is 5, so gaps are not refilled. Without vehicles MAX is
    // NULL, NULL + 1 stays NULL, and COALESCE makes it 0.
    auto r = c.Query("SELECT COALESCE(MAX(position) + 1, 0) FROM profile_vehicles WHERE profile_id = $1",
                     {profileId});
    return r[0].Int(0);
  }

  // PostgreSQL: a player's ride writes run one at a time across every
  // service process on the database (within one process the service's own
  // profile locks do that), so that two of them never both take the best
  // place from what each read. Held until the transaction ends.
  void LockProfile(Connection& c, const std::string& profileExpression, const SqlParams& params) {
    if (db_->dialect() != Dialect::Postgres) return;
    // The two-key form of the lock takes int4 values, so the modulo brings a 64-bit id into range.
    // Ids 5 and 2147483652 both give 5; such players merely wait for each other. The expression
    // becomes part of the SQL text, so it must be a fixed string, with values passed in `params`.
    c.Query("SELECT pg_advisory_xact_lock(727275, (" + profileExpression + " % 2147483647)::int4)", params);
  }

  std::unique_ptr<Database> db_;
  std::string url_;  // as given: the rank listener connects with it
};

}  // namespace

// Opens the database and then migrates it in the constructor, so the caller receives a storage
// that is ready for use or an exception.
std::unique_ptr<Storage> OpenStorage(const std::string& url, int connections) {
  return std::make_unique<SqlStorage>(Database::Open(url, connections), url);
}

}  // namespace cragway::server
