#pragma once

// ID tokens of other OpenID providers the operator trusts: each issuer is
// named with the audience (the game's client id there) its tokens must
// carry. The issuer's discovery document and keys are fetched over HTTPS
// (plain HTTP only on loopback), with certificates checked, bounded sizes
// and short timeouts; keys are kept and fetched again at most once a
// minute when a token names a key not seen yet. Any failure refuses.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cragway::server {

struct TrustedIssuer {
  std::string issuer;    // exactly as its tokens' "iss" and its discovery name it
  std::string audience;  // the game's client id at that provider
};

// The text of `--trust-issuer ISSUER=CLIENT_ID`; none (with `why`) for a
// bad one: not https (http only for a loopback host), no client id.
std::optional<TrustedIssuer> ParseTrustedIssuer(const std::string& text, std::string* why);

struct TrustedIssuersOptions {
  std::vector<TrustedIssuer> issuers;
  std::string caFile;  // CA certificates (PEM) to check the issuers' TLS with; empty: the system's
  int timeoutSeconds = 4;
  size_t maxResponse = 256 * 1024;
  int64_t refetchSeconds = 60;
  int64_t leewaySeconds = 60;
  std::function<int64_t()> clock;  // Unix seconds; empty: the system clock
};

struct ExternalAccount {
  std::string issuer, subject;
};

class TrustedIssuers {
 public:
  explicit TrustedIssuers(TrustedIssuersOptions options);
  ~TrustedIssuers();

  bool Trusts(const std::string& issuer) const;
  // The issuer and subject of a good token of a trusted issuer; none (with
  // `why`) otherwise. May fetch the issuer's keys; safe from any thread.
  std::optional<ExternalAccount> CheckIdToken(const std::string& token, std::string* why);

 private:
  struct Keys {
    std::map<std::string, nlohmann::json> byKid;  // the issuer's RSA signing keys
    int64_t fetchedAt = 0;
    bool fetched = false;
  };
  // Fetches discovery and the JWKS; false (with `why`) on any failure.
  bool Fetch(const TrustedIssuer& issuer, Keys* out, std::string* why) const;
  std::optional<std::string> Download(const std::string& url, std::string* why) const;
  int64_t Now() const;

  TrustedIssuersOptions o_;
  std::mutex mutex_;
  std::map<std::string, Keys> keys_;
};

// The issuer ("iss") a compact token claims, unchecked: for choosing who
// checks it. None for anything that is not a token.
std::optional<std::string> ClaimedIssuer(const std::string& token);

}  // namespace cragway::server
