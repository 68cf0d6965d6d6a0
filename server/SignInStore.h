#pragma once

// What the service's OpenID provider and account links keep: sign-in
// accounts (nickname, Argon2id hash, an opaque subject), the short-lived
// grants of a sign-in (consent tickets and authorization codes, stored by
// digest only) and the devices allowed to use a profile through a linked
// account. Statements run on the storage's own database.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "server/Storage.h"

namespace cragway::server {

struct SignInAccount {
  int64_t id = 0;
  std::string nickname;
  std::string subject;  // the "sub" of its tokens
  std::string passwordHash;
};

// One step of a sign-in: "consent" (signed in, consent not yet given) or
// "code" (an authorization code waiting for the token request).
struct SignInGrant {
  std::string kind;
  int64_t accountId = 0;
  std::string clientId, redirectUri, scope, codeChallenge;
  std::optional<std::string> state, nonce;
  int64_t expiresAt = 0;
};

enum class GrantTake { Taken, Unknown, Used, Expired };

class SignInStore {
 public:
  explicit SignInStore(Database& db) : db_(db) {}

  // None when the nickname (compared without case) is taken.
  std::optional<SignInAccount> CreateAccount(const std::string& nickname, const std::string& passwordHash,
                                             const std::string& subject, int64_t now);
  std::optional<SignInAccount> FindAccount(const std::string& nickname);
  std::optional<SignInAccount> FindSubject(const std::string& subject);
  std::optional<SignInAccount> FindAccountById(int64_t id);

  // `handle` is the digest of the secret handed to the browser.
  void PutGrant(const std::string& handle, const SignInGrant& grant, int64_t now);
  // Marks the grant used, once: a second take of the same handle is Used.
  GrantTake TakeGrant(const std::string& handle, const std::string& kind, int64_t now, SignInGrant* out);

  // The profile a provider's account is linked to; links it to `profileId`
  // when it is linked to none yet.
  int64_t LinkAccount(const std::string& provider, const std::string& accountId, int64_t profileId, int64_t now);
  // Lets a device use a profile from now on.
  void LinkDevice(int64_t profileId, const std::string& deviceHash, const std::string& provider, int64_t now);
  // The profile `uuid` when `deviceHash` is one of its linked devices.
  std::optional<Profile> LinkedProfile(const std::string& uuid, const std::string& deviceHash);
  // The profile has a state mirrored from a device.
  bool HasState(int64_t profileId);

 private:
  Database& db_;
};

// The sign-in part of the operator's export and delete of one player, on
// the connection (and in the transaction) of the rest.
void ExportSignIn(Connection& c, int64_t profileId, nlohmann::ordered_json& out);
void DeleteSignIn(Connection& c, int64_t profileId);

}  // namespace cragway::server
