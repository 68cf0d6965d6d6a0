// The service's storage on a Database: the same statements on SQLite and
// PostgreSQL (ON CONFLICT and RETURNING are common to both).
#include <openssl/rand.h>

#include "server/Storage.h"

namespace cragway::server {
namespace {

// Invitation codes: 8 characters without look-alikes (0/O, 1/I/L).
std::string NewInvite() {
  static const char alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw DatabaseError("no random source");
  std::string code;
  for (unsigned char b : bytes) code.push_back(alphabet[b % (sizeof alphabet - 1)]);
  return code;
}

SqlValue Opt(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); }
SqlValue Opt(const std::optional<int64_t>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); }

class SqlStorage final : public Storage {
 public:
  explicit SqlStorage(std::unique_ptr<Database> db) : db_(std::move(db)) {
    auto c = db_->Acquire();
    Migrate(*c);
  }

  BindResult BindProfile(const std::string& uuid, const std::string& deviceHash, int64_t now) override {
    const std::string select = "SELECT id, device_hash, invite, nick, country FROM profiles WHERE uuid = $1";
    SqlRows rows = db_->AcquireReader()->Query(select, {uuid});
    if (!rows.empty()) return Bound(rows[0], uuid, deviceHash, Binding::Known);
    auto c = db_->Acquire();
    Binding binding = Binding::Known;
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
      c->Execute("UPDATE profiles SET jams = $2, coins = $3, state_reported_at = $4 WHERE id = $1",
                 {profileId, state->jams, state->coins, now});
      c->Execute("DELETE FROM profile_vehicles WHERE profile_id = $1", {profileId});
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

  Purchase BuyVehicle(int64_t profileId, const std::string& vehicle, int64_t jams, int64_t now) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    if (!InsertPurchase(*c, profileId, "vehicle", vehicle, jams, 0, now)) return Purchase::AlreadyRecorded;
    // The check and the charge are one statement, so two purchases at once
    // cannot both spend the same gems.
    if (c->Execute("UPDATE profiles SET jams = jams - $2 WHERE id = $1 AND jams >= $2", {profileId, jams}) != 1)
      return Purchase::TooFew;  // rolled back: no ledger entry either
    int64_t position = NextVehiclePosition(*c, profileId);
    c->Execute(
        "INSERT INTO profile_vehicles (profile_id, vehicle, position, upgrade0, upgrade1, upgrade2, upgrade3) "
        "VALUES ($1, $2, $3, 0, 0, 0, 0) ON CONFLICT DO NOTHING",
        {profileId, vehicle, position});
    t.Commit();
    return Purchase::Charged;
  }

  Purchase BuyLevel(int64_t profileId, const std::string& level, int64_t jams, int64_t coins,
                    int64_t now) override {
    auto c = db_->Acquire();
    Transaction t(*c);
    if (!InsertPurchase(*c, profileId, "level", level, jams, coins, now)) return Purchase::AlreadyRecorded;
    c->Execute(
        "UPDATE profiles SET jams = CASE WHEN jams > $2 THEN jams - $2 ELSE 0 END, "
        "coins = CASE WHEN coins > $3 THEN coins - $3 ELSE 0 END WHERE id = $1",
        {profileId, jams, coins});
    c->Execute(
        "INSERT INTO profile_scores (profile_id, level, progress, completed, distance, time) "
        "VALUES ($1, $2, 0, 0, 0, 0) ON CONFLICT DO NOTHING",
        {profileId, level});
    t.Commit();
    return Purchase::Charged;
  }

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

  bool MarkMessageShown(int64_t profileId, const std::string& message, int64_t now) override {
    auto c = db_->Acquire();
    return c->Execute(
               "INSERT INTO messages_shown (profile_id, message, created_at) VALUES ($1, $2, $3) "
               "ON CONFLICT DO NOTHING",
               {profileId, message, now}) == 1;
  }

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
      c->Script("SET LOCAL synchronous_commit TO off");
      bool fresh = c->Execute(insert, params) == 1;
      t.Commit();
      return fresh;
    }
    return c->Execute(insert, params) == 1;
  }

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
    return c->Query("SELECT COUNT(*) FROM events")[0].Int(0);
  }

  int SchemaVersion() override {
    auto c = db_->AcquireReader();
    auto r = c->Query("SELECT MAX(version) FROM schema_migrations");
    return r.empty() || r[0].IsNull(0) ? 0 : static_cast<int>(r[0].Int(0));
  }

  bool Healthy() override {
    try {
      auto c = db_->Acquire();
      return !c->Query("SELECT 1").empty();
    } catch (const DatabaseError&) {
      return false;
    }
  }

 private:
  static BindResult Bound(const SqlRow& r, const std::string& uuid, const std::string& deviceHash, Binding b) {
    if (!SameHash(r.Text(1), deviceHash)) return {Binding::OtherDevice, {}};
    return {b, Profile{r.Int(0), uuid, r.Text(2), r.OptText(3), r.OptText(4)}};
  }

  static bool SameHash(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
  }

  static bool InsertPurchase(Connection& c, int64_t profileId, const char* kind, const std::string& item,
                             int64_t jams, int64_t coins, int64_t now) {
    return c.Execute(
               "INSERT INTO purchases (profile_id, kind, item, jams, coins, created_at) "
               "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
               {profileId, std::string(kind), item, jams, coins, now}) == 1;
  }

  static int64_t NextVehiclePosition(Connection& c, int64_t profileId) {
    auto r = c.Query("SELECT COALESCE(MAX(position) + 1, 0) FROM profile_vehicles WHERE profile_id = $1",
                     {profileId});
    return r[0].Int(0);
  }

  std::unique_ptr<Database> db_;
};

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& url, int connections) {
  return std::make_unique<SqlStorage>(Database::Open(url, connections));
}

}  // namespace cragway::server
