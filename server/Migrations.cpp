// Versioned schema, the same for both engines. Only the identity column
// differs in spelling; everything else is the common subset.
//
// Rides (with ghosts, kept as base64 text so both engines hold them the same
// way) reference profiles; best_rides names each player's best per level,
// which the rank index loads at start. Accounts link a provider's identifier
// to a profile. Friendships pair two profiles.
#include <string>
#include <vector>

#include "server/Storage.h"

namespace cragway::server {
namespace {

const std::vector<std::string>& Versions() {
  static const std::vector<std::string> versions = {
      // 1: profiles, their mirror, the ledger, gifts, messages, events.
      R"sql(
CREATE TABLE profiles (
  id @ID@,
  uuid TEXT NOT NULL UNIQUE,
  device_hash TEXT NOT NULL,
  invite TEXT NOT NULL UNIQUE,
  nick TEXT,
  country TEXT,
  jams BIGINT NOT NULL DEFAULT 0,
  coins BIGINT NOT NULL DEFAULT 0,
  state_reported_at BIGINT,
  version TEXT,
  platform TEXT,
  device_model TEXT,
  os_version TEXT,
  language TEXT,
  preferred_language TEXT,
  tz_offset BIGINT,
  created_at BIGINT NOT NULL,
  seen_at BIGINT NOT NULL
);
CREATE TABLE profile_vehicles (
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  vehicle TEXT NOT NULL,
  position INTEGER NOT NULL,
  upgrade0 BIGINT NOT NULL, upgrade1 BIGINT NOT NULL, upgrade2 BIGINT NOT NULL, upgrade3 BIGINT NOT NULL,
  PRIMARY KEY (profile_id, vehicle)
);
CREATE TABLE profile_scores (
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  level TEXT NOT NULL,
  progress DOUBLE PRECISION NOT NULL,
  completed INTEGER NOT NULL,
  distance BIGINT NOT NULL,
  time DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (profile_id, level)
);
CREATE INDEX profile_scores_level ON profile_scores (level, distance);
CREATE TABLE purchases (
  id @ID@,
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  kind TEXT NOT NULL,
  item TEXT NOT NULL,
  jams BIGINT NOT NULL,
  coins BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  UNIQUE (profile_id, kind, item)
);
CREATE TABLE gifts_consumed (
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  gift TEXT NOT NULL,
  jams BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (profile_id, gift)
);
CREATE TABLE messages_shown (
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  message TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (profile_id, message)
);
CREATE TABLE events (
  uuid TEXT PRIMARY KEY,
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  event TEXT NOT NULL,
  value BIGINT NOT NULL,
  data TEXT NOT NULL,
  version TEXT NOT NULL,
  platform TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX events_profile ON events (profile_id, created_at);
CREATE TABLE push_registrations (
  profile_id BIGINT PRIMARY KEY REFERENCES profiles(id),
  one_signal_id TEXT,
  msg_id TEXT,
  updated_at BIGINT NOT NULL
);
CREATE TABLE accounts (
  provider TEXT NOT NULL,
  account_id TEXT NOT NULL,
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  linked_at BIGINT NOT NULL,
  PRIMARY KEY (provider, account_id)
);
CREATE INDEX accounts_profile ON accounts (profile_id);
)sql",
      // 2: rides, their ghosts and each player's best ride per level.
      R"sql(
CREATE TABLE rides (
  id @ID@,
  uuid TEXT NOT NULL UNIQUE,
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  world TEXT NOT NULL,
  level TEXT NOT NULL,
  vehicle TEXT NOT NULL,
  upgrades TEXT NOT NULL,
  reason TEXT NOT NULL,
  progress DOUBLE PRECISION NOT NULL,
  completed INTEGER NOT NULL,
  distance BIGINT NOT NULL,
  time DOUBLE PRECISION NOT NULL,
  coins BIGINT NOT NULL,
  reported_at BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  check_note TEXT
);
CREATE INDEX rides_profile_level ON rides (profile_id, level, distance);
CREATE TABLE ghosts (
  ride_id BIGINT PRIMARY KEY REFERENCES rides(id),
  data TEXT NOT NULL,
  size BIGINT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE best_rides (
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  level TEXT NOT NULL,
  ride_id BIGINT NOT NULL REFERENCES rides(id),
  PRIMARY KEY (profile_id, level)
);
)sql",
      // 3: friendships made by invitations, one row per direction so that
      // each player's friends are one indexed look-up.
      R"sql(
CREATE TABLE friendships (
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  friend_id BIGINT NOT NULL REFERENCES profiles(id),
  created_at BIGINT NOT NULL,
  PRIMARY KEY (profile_id, friend_id)
);
CREATE INDEX friendships_friend ON friendships (friend_id);
)sql",
      // 4: the service's own sign-in accounts, the grants of a sign-in in
      // progress (by digest) and the devices a linked account lets use a
      // profile.
      R"sql(
CREATE TABLE signin_accounts (
  id @ID@,
  nickname TEXT NOT NULL,
  nickname_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  subject TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL
);
CREATE TABLE signin_grants (
  handle TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  account_id BIGINT NOT NULL REFERENCES signin_accounts(id),
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  scope TEXT NOT NULL,
  state TEXT,
  nonce TEXT,
  code_challenge TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  used INTEGER NOT NULL
);
CREATE INDEX signin_grants_expiry ON signin_grants (expires_at);
CREATE TABLE profile_devices (
  profile_id BIGINT NOT NULL REFERENCES profiles(id),
  device_hash TEXT NOT NULL,
  provider TEXT NOT NULL,
  linked_at BIGINT NOT NULL,
  PRIMARY KEY (profile_id, device_hash)
);
)sql",
  };
  return versions;
}

std::string ForDialect(std::string sql, Dialect d) {
  const std::string token = "@ID@";
  const std::string id = d == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                              : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
  for (size_t p; (p = sql.find(token)) != std::string::npos;) sql.replace(p, token.size(), id);
  return sql;
}

}  // namespace

int LatestSchemaVersion() { return static_cast<int>(Versions().size()); }

void Migrate(Connection& c) {
  // Several service processes may start at once against one PostgreSQL
  // database; the advisory lock lets one of them migrate at a time.
  if (c.dialect() == Dialect::Postgres) c.Script("SELECT pg_advisory_lock(727274)");
  try {
    c.Script("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied_at BIGINT NOT NULL)");
    const auto& versions = Versions();
    for (size_t i = 0; i < versions.size(); ++i) {
      int64_t version = static_cast<int64_t>(i + 1);
      Transaction t(c);
      if (!c.Query("SELECT version FROM schema_migrations WHERE version = $1", {version}).empty()) continue;
      c.Script(ForDialect(versions[i], c.dialect()));
      c.Execute("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)", {version, int64_t{0}});
      t.Commit();
    }
    auto newest = c.Query("SELECT MAX(version) FROM schema_migrations");
    if (!newest.empty() && !newest[0].IsNull(0) && newest[0].Int(0) > LatestSchemaVersion())
      throw DatabaseError("the database was written by a newer service (schema version " +
                          newest[0].Text(0) + ")");
  } catch (...) {
    if (c.dialect() == Dialect::Postgres) c.Script("SELECT pg_advisory_unlock(727274)");
    throw;
  }
  if (c.dialect() == Dialect::Postgres) c.Script("SELECT pg_advisory_unlock(727274)");
}

}  // namespace cragway::server
