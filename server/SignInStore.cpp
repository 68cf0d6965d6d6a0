/*
 * Keeps sign-in accounts, short-lived grants and device links in SQL tables, and adds or removes
 * one player's share of them for an export or a delete. A grant written by PutGrant is spent by
 * TakeGrant, whose update decides between racing requests. An account's subject is what ties it to
 * a profile: the accounts table holds it as account_id, and both ExportSignIn and DeleteSignIn
 * follow that link. Those two run on the caller's connection, while the class methods acquire
 * their own from the shared Database.
 */
#include "server/SignInStore.h"

#include <cctype>

namespace cragway::server {
namespace {

// Makes the key under which nicknames are compared, so "AnNa" and "anna" both become "anna". The
// cast to unsigned char matters because tolower is undefined for negative values other than EOF,
// which a plain char above 127 can be.
std::string Folded(const std::string& nickname) {
  std::string out = nickname;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Reads by position, so its indexes must follow the column order of kAccountSelect.
SignInAccount AccountOf(const SqlRow& r) { return {r.Int(0), r.Text(1), r.Text(2), r.Text(3)}; }

// The trailing space is needed because each finder appends its WHERE clause directly.
constexpr const char* kAccountSelect = "SELECT id, nickname, subject, password_hash FROM signin_accounts ";

}  // namespace

// A conflicting insert returns no row, which becomes nullopt, so no separate look-up can race with
// it. The nickname is stored twice, as typed for display and folded for comparison.
std::optional<SignInAccount> SignInStore::CreateAccount(const std::string& nickname, const std::string& passwordHash,
                                                        const std::string& subject, int64_t now) {
  auto c = db_.Acquire();
  auto r = c->Query(
      "INSERT INTO signin_accounts (nickname, nickname_key, password_hash, subject, created_at) "
      "VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING RETURNING id",
      {nickname, Folded(nickname), passwordHash, subject, now});
  if (r.empty()) return std::nullopt;
  return SignInAccount{r[0].Int(0), nickname, subject, passwordHash};
}

std::optional<SignInAccount> SignInStore::FindAccount(const std::string& nickname) {
  auto r = db_.AcquireReader()->Query(std::string(kAccountSelect) + "WHERE nickname_key = $1", {Folded(nickname)});
  if (r.empty()) return std::nullopt;
  return AccountOf(r[0]);
}

std::optional<SignInAccount> SignInStore::FindSubject(const std::string& subject) {
  auto r = db_.AcquireReader()->Query(std::string(kAccountSelect) + "WHERE subject = $1", {subject});
  if (r.empty()) return std::nullopt;
  return AccountOf(r[0]);
}

std::optional<SignInAccount> SignInStore::FindAccountById(int64_t id) {
  auto r = db_.AcquireReader()->Query(std::string(kAccountSelect) + "WHERE id = $1", {id});
  if (r.empty()) return std::nullopt;
  return AccountOf(r[0]);
}

void SignInStore::PutGrant(const std::string& handle, const SignInGrant& g, int64_t now) {
  // Grants stay for 3600 past their expiry, so a late TakeGrant can still answer Expired or Used
  // instead of Unknown. With now = 10000, rows with expires_at below 6400 go.
  auto c = db_.Acquire();
  // Old grants go as new ones come, so the table stays small.
  c->Execute("DELETE FROM signin_grants WHERE expires_at < $1", {now - 3600});
  c->Execute(
      "INSERT INTO signin_grants (handle, kind, account_id, client_id, redirect_uri, scope, state, nonce, "
      "code_challenge, expires_at, used) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, 0)",
      {handle, g.kind, g.accountId, g.clientId, g.redirectUri, g.scope,
       g.state ? SqlValue(*g.state) : SqlValue(nullptr), g.nonce ? SqlValue(*g.nonce) : SqlValue(nullptr),
       g.codeChallenge, g.expiresAt});
}

// A handle presented with the wrong kind gives Unknown and leaves the grant unspent. `out` is
// written only for Taken and may be null.
GrantTake SignInStore::TakeGrant(const std::string& handle, const std::string& kind, int64_t now, SignInGrant* out) {
  auto c = db_.Acquire();
  // The update is the one test of "not used yet": of two requests racing
  // with the same code, only one changes the row.
  auto taken = c->Query(
      "UPDATE signin_grants SET used = 1 WHERE handle = $1 AND kind = $2 AND used = 0 "
      "RETURNING account_id, client_id, redirect_uri, scope, state, nonce, code_challenge, expires_at",
      {handle, kind});
  if (taken.empty()) {
    // The update matched nothing, so this look-up only tells a spent grant from one that does not
    // exist under this handle and kind.
    auto seen = c->Query("SELECT used FROM signin_grants WHERE handle = $1 AND kind = $2", {handle, kind});
    return seen.empty() ? GrantTake::Unknown : GrantTake::Used;
  }
  const SqlRow& r = taken[0];
  SignInGrant g;
  g.kind = kind;
  g.accountId = r.Int(0);
  g.clientId = r.Text(1);
  g.redirectUri = r.Text(2);
  g.scope = r.Text(3);
  g.state = r.OptText(4);
  g.nonce = r.OptText(5);
  g.codeChallenge = r.Text(6);
  g.expiresAt = r.Int(7);
  // Checked after the update, so an expired grant is spent too and a second try gets Used. A grant
  // whose expiry equals now is still accepted.
  if (g.expiresAt < now) return GrantTake::Expired;
  if (out) *out = std::move(g);
  return GrantTake::Taken;
}

int64_t SignInStore::LinkAccount(const std::string& provider, const std::string& accountId, int64_t profileId,
                                 int64_t now) {
  auto c = db_.Acquire();
  c->Execute(
      "INSERT INTO accounts (provider, account_id, profile_id, linked_at) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT DO NOTHING",
      {provider, accountId, profileId, now});
  // Reads back whichever link is stored, so an account linked earlier yields its old profile and
  // not `profileId`. Callers must go on with the returned id.
  auto r = c->Query("SELECT profile_id FROM accounts WHERE provider = $1 AND account_id = $2", {provider, accountId});
  if (r.empty()) throw DatabaseError("an account link could not be stored");
  return r[0].Int(0);
}

void SignInStore::LinkDevice(int64_t profileId, const std::string& deviceHash, const std::string& provider,
                             int64_t now) {
  db_.Acquire()->Execute(
      "INSERT INTO profile_devices (profile_id, device_hash, provider, linked_at) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT DO NOTHING",
      {profileId, deviceHash, provider, now});
}

// The join gives no row for an unknown uuid and for a device that is not linked, so the caller
// cannot tell the two apart.
std::optional<Profile> SignInStore::LinkedProfile(const std::string& uuid, const std::string& deviceHash) {
  auto r = db_.AcquireReader()->Query(
      "SELECT p.id, p.uuid, p.invite, p.nick, p.country FROM profiles p JOIN profile_devices d ON d.profile_id = p.id "
      "WHERE p.uuid = $1 AND d.device_hash = $2",
      {uuid, deviceHash});
  if (r.empty()) return std::nullopt;
  return Profile{r[0].Int(0), r[0].Text(1), r[0].Text(2), r[0].OptText(3), r[0].OptText(4)};
}

bool SignInStore::HasState(int64_t profileId) {
  auto r = db_.AcquireReader()->Query("SELECT state_reported_at FROM profiles WHERE id = $1", {profileId});
  return !r.empty() && !r[0].IsNull(0);
}

// Sets both keys even when nothing is linked, as empty arrays.
void ExportSignIn(Connection& c, int64_t profileId, nlohmann::ordered_json& out) {
  using json = nlohmann::ordered_json;
  // The provider's own accounts linked to the player: nickname and when it
  // was made; never the password hash.
  json signIn = json::array();
  for (const auto& r : c.Query(
           "SELECT s.nickname, s.subject, s.created_at, a.linked_at FROM accounts a "
           "JOIN signin_accounts s ON s.subject = a.account_id WHERE a.profile_id = $1 AND a.provider = 'facebook' "
           "ORDER BY s.id",
           {profileId}))
    signIn.push_back({{"nickname", r.Text(0)}, {"subject", r.Text(1)}, {"createdAt", r.Int(2)}, {"linkedAt", r.Int(3)}});
  out["signInAccounts"] = signIn;
  // Linked devices by when and how; their identifiers are secrets.
  json devices = json::array();
  for (const auto& r : c.Query(
           "SELECT provider, linked_at FROM profile_devices WHERE profile_id = $1 ORDER BY linked_at", {profileId}))
    devices.push_back({{"provider", r.Text(0)}, {"linkedAt", r.Int(1)}});
  out["linkedDevices"] = devices;
}

// The subquery finds the sign-in accounts through the accounts table, so this must run before the
// caller deletes the player's rows there.
void DeleteSignIn(Connection& c, int64_t profileId) {
  // The sign-in accounts that lead to this player go with it (their grants
  // first), then the device links; the account links go with the rest.
  const char* subjects = "SELECT account_id FROM accounts WHERE profile_id = $1 AND provider = 'facebook'";
  c.Execute(std::string("DELETE FROM signin_grants WHERE account_id IN (SELECT id FROM signin_accounts WHERE subject "
                        "IN (") + subjects + "))",
            {profileId});
  c.Execute(std::string("DELETE FROM signin_accounts WHERE subject IN (") + subjects + ")", {profileId});
  c.Execute("DELETE FROM profile_devices WHERE profile_id = $1", {profileId});
}

}  // namespace cragway::server
