#pragma once

// The service's own OpenID provider, without HTTP: sign-in accounts
// (nickname and password), the authorization code flow with PKCE (S256
// only) for public clients with loopback redirects (any port, RFC 8252),
// ID tokens signed with the service's key (RS256), and the check "/auth"
// makes of a token it is handed.
//
// Flow: CheckAuthorize judges the browser's request; SignIn or
// CreateAccount checks the form; IssueConsentTicket remembers both until
// Decide (allow or deny) answers with the address the browser goes back to;
// Token trades the code (once, before it expires, with the PKCE verifier,
// the same client and redirect) for the tokens.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Jwt.h"
#include "server/PasswordHash.h"
#include "server/RateLimit.h"
#include "server/SignInStore.h"

namespace cragway::server {

struct SignInClient {
  std::string id;
  std::string name;  // shown on the consent page
  // Exact addresses; an http address on 127.0.0.1 or [::1] matches that
  // address with any port.
  std::vector<std::string> redirectUris;
};

struct SignInOptions {
  std::string issuer;   // empty: the service's public address
  std::string keyFile;  // PEM; made (0600) when missing; empty: a key for this process only
  std::vector<SignInClient> clients = {{"cragway", "Cragway", {"http://127.0.0.1/callback", "http://[::1]/callback"}}};
  std::string audience = "cragway";  // the client whose ID tokens "/auth" takes
  int64_t tokenSeconds = 3600;
  int64_t codeSeconds = 60;
  int64_t consentSeconds = 600;
  // Refresh tokens (each used once; the answer brings the next one).
  int64_t refreshSeconds = 30 * 86400;
  PasswordCost passwordCost;
  // Password attempts (and account creations) per nickname and per address.
  RateLimit perNickname{10, 10};
  RateLimit perAddress{30, 60};
  std::function<int64_t()> clock;  // Unix seconds; empty: the system clock
};

using FormParams = std::multimap<std::string, std::string>;

struct AuthorizeRequest {
  std::string clientId, redirectUri, scope, codeChallenge;
  std::optional<std::string> state, nonce;
};

struct AuthorizeCheck {
  std::optional<AuthorizeRequest> request;  // set when the request is good
  std::string error, description;           // OAuth error code and a text for people
  // The error may go back to the client's redirect address (client and
  // address are known good); otherwise it is shown in the browser only.
  std::optional<std::string> errorRedirect;
};

enum class SignInOutcome { SignedIn, WrongPassword, TooManyAttempts, NicknameTaken, BadNickname, BadPassword };

class OpenIdProvider {
 public:
  OpenIdProvider(SignInStore& store, SignInOptions options);
  ~OpenIdProvider();

  // The issuer and the public address the endpoints are under, once the
  // service knows where it listens.
  void SetPublicUrl(const std::string& url);
  const std::string& issuer() const { return issuer_; }
  // The name a client is shown under (its identifier when it has none).
  std::string ClientName(const std::string& id) const;
  nlohmann::ordered_json Discovery() const;
  nlohmann::ordered_json Jwks() const;

  AuthorizeCheck CheckAuthorize(const FormParams& params) const;
  SignInOutcome SignIn(const std::string& nickname, const std::string& password, const std::string& address,
                       SignInAccount* account);
  SignInOutcome CreateAccount(const std::string& nickname, const std::string& password, const std::string& address,
                              SignInAccount* account);
  // The address back to the client when the player gives up on the
  // sign-in page ("error=access_denied").
  std::string Cancelled(const AuthorizeRequest& request) const;
  // The secret the consent form carries.
  std::string IssueConsentTicket(const AuthorizeRequest& request, const SignInAccount& account);
  // The redirect address after the player's decision (with "code" or
  // "error=access_denied"); none for an unknown, used or expired ticket.
  std::optional<std::string> Decide(const std::string& ticket, bool allow);
  // The token endpoint (authorization_code, refresh_token): status and JSON answer.
  std::pair<int, nlohmann::ordered_json> Token(const FormParams& form);

  // The account subject of an ID token of this provider for the configured
  // audience, signed with its key and not expired; none with the reason.
  std::optional<std::string> CheckIdToken(const std::string& token, std::string* why) const;

  // Rules shared with the pages.
  static bool ValidNickname(const std::string& nickname);
  static bool ValidPassword(const std::string& password);
  // A redirect address registered for the client (loopback: any port).
  static bool RedirectMatches(const std::string& registered, const std::string& given);

 private:
  int64_t Now() const;
  std::pair<int, nlohmann::ordered_json> Refresh(const FormParams& form);
  // The ID, access and next refresh token of a grant that was taken.
  std::pair<int, nlohmann::ordered_json> Tokens(const SignInGrant& grant);
  const SignInClient* Client(const std::string& id) const;
  bool TakeAttempt(const std::string& nickname, const std::string& address);

  SignInStore& store_;
  SignInOptions o_;
  const SigningKey& Key() const;
  const std::string& DummyHash() const;

  // Made on first use when no key file is set, and the hash spent on
  // unknown nicknames (so timing does not tell them apart): services that
  // never sign anyone in pay for neither.
  mutable std::once_flag keyOnce_, dummyOnce_;
  mutable std::unique_ptr<SigningKey> key_;
  mutable std::string dummyHash_;
  std::string issuer_, publicUrl_;
  TokenBuckets perNickname_, perAddress_;
};

// "?a=b&c=d" parameters of an address, or of a form body.
FormParams ParseForm(const std::string& text);
std::string UrlEncode(const std::string& text);

}  // namespace cragway::server
