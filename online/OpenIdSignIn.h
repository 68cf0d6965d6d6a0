#pragma once

// The social sign-in of the desktop: OpenID Connect in the system browser
// (authorization code with PKCE S256, RFC 8252 loopback redirect to
// http://127.0.0.1:<ephemeral port>/callback, no embedded web view). The
// provider's addresses come from its discovery document; the ID token it
// returns is what the game hands the service, which checks it itself.
// The login is kept by CredentialStore (keyring, else a 0600 file) and
// restored at the next start, while its token has not expired.
//
// Tokens are never logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/web/WebRequest.h"
#include "online/SignInCredentials.h"
#include "online/SignInSettings.h"
#include "online/SocialSdk.h"

namespace cragway {

class LoopbackRedirect;

class OpenIdSignIn final : public ISocialSdk {
 public:
  // The address of the online service's own provider (scheme, host and
  // port) once it is known; none while the service is still starting; ""
  // when there is no service.
  using ServiceOrigin = std::function<std::optional<std::string>()>;

  // Routines run on `host`, which outlives this object.
  OpenIdSignIn(engine::Component& host, std::string dataDir, ServiceOrigin origin, engine::WebRequestOptions web);
  ~OpenIdSignIn() override;

  void Init(std::function<void()> complete) override;
  bool IsInitialized() const override { return initialized_; }
  bool IsLoggedIn() const override;
  std::string UserId() const override;
  std::string AccessToken() const override;
  void ActivateApp() override;
  void FetchDeferredAppLinkData(std::function<void(const std::string&)> answer) override;
  void LogInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void()> answer) override;
  void LogOut() override;

  // The login in force (none without one), its nickname included.
  const std::optional<SignInCredentials>& credentials() const { return credentials_; }
  CredentialStore& store() { return store_; }

  // The scope asked for the permissions: "openid", then "profile" for
  // "public_profile" and "email" for "email".
  static std::string ScopeFor(const std::vector<std::string>& permissions);
  // The claims of a compact JWT, read without checking its signature (the
  // token came straight from the provider's token endpoint); none when it
  // is not one.
  static std::optional<nlohmann::json> Claims(const std::string& token);

 private:
  engine::Routine InitRoutine(std::function<void()> complete);
  engine::Routine LogInRoutine(std::string scope, std::function<void()> answer, uint64_t attempt);
  // Trades the kept refresh token for a new ID token; the login, or none.
  engine::Routine RefreshRoutine(SignInCredentials kept, std::optional<SignInCredentials>* out);
  // The login an ID token of the token endpoint's answer makes; none (with
  // the reason) when the token is not for this client, issuer and nonce.
  static std::optional<SignInCredentials> FromTokens(const nlohmann::ordered_json& answer, const std::string& issuer,
                                                     const std::string& clientId,
                                                     const std::optional<std::string>& nonce, std::string* why);
  void LogNotes();

  engine::Component& host_;
  CredentialStore store_;
  ServiceOrigin origin_;
  engine::WebRequestOptions web_;
  bool initialized_ = false;
  std::optional<SignInCredentials> credentials_;
  uint64_t attempts_ = 0;  // a newer log-in ends the one before
  std::unique_ptr<LoopbackRedirect> redirect_;
};

}  // namespace cragway
