/*
 * Turns an ID token into an issuer and subject pair, after checking it against the keys its issuer
 * publishes. CheckIdToken matches the token's issuer with the configured list and looks its key up
 * in keys_; when the key is not held, Fetch downloads the discovery document and then the key set
 * that document points to. Configured issuers and downloaded addresses alike pass through
 * ParseUrl. The key cache is the state that changes between calls, and mutex_ guards it. A refused
 * token yields none, with the reason in `why` if the caller passed one.
 */
#include "server/TrustedIssuers.h"

#include <httplib.h>

#include <chrono>

#include "server/Jwt.h"
#include "server/Service.h"

namespace cragway::server {

namespace {

struct Url {
  bool tls = false;
  std::string host;  // without brackets
  int port = 0;
  std::string path;  // from "/" on; may be empty
};

// "https://host[:port][/path]" (or "http://" for a loopback host); no user
// part, query or fragment.
std::optional<Url> ParseUrl(const std::string& text, std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<Url> {
    if (why) *why = reason;
    return std::nullopt;
  };
  Url u;
  std::string rest;
  if (text.rfind("https://", 0) == 0) {
    u.tls = true;
    rest = text.substr(8);
  } else if (text.rfind("http://", 0) == 0) {
    rest = text.substr(7);
  } else {
    return fail("the address is not https");
  }
  // Tested on the whole text before it is split, so the code below only has to tell slashes,
  // brackets and the port's colon apart.
  if (text.size() > 2048 || text.find_first_of("?#@ \t\r\n") != std::string::npos)
    return fail("the address has a query, fragment, user or space");
  // Without a slash, npos makes substr take all of the rest as the authority, and the path stays
  // empty.
  const size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  u.path = slash == std::string::npos ? std::string() : rest.substr(slash);
  std::string port;
  // An IPv6 host has colons of its own, so the brackets are taken off first: "[::1]:8080" gives
  // host "::1" and port "8080".
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return fail("the address has a bad host");
    u.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return fail("the address has a bad host");
      port = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.find(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (u.host.empty()) return fail("the address has no host");
  if (!port.empty()) {
    // At most five digits keeps std::stoi from overflowing; 99999 still parses and is then refused
    // by the range check.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return fail("bad port");
    u.port = std::stoi(port);
    if (u.port < 1 || u.port > 65535) return fail("bad port");
  } else {
    u.port = u.tls ? 443 : 80;
  }
  if (!u.tls && !IsLoopbackHost(u.host)) return fail("the address is not https (http only on loopback)");
  return u;
}

// The pointer leads into `o` and is good only as long as `o` lives. A missing key and a value of
// another type both give null.
const std::string* StringClaim(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::optional<TrustedIssuer> ParseTrustedIssuer(const std::string& text, std::string* why) {
  // Splits at the last '=', so the issuer may contain one but the client id may not: "a=b=c" gives
  // "a=b" and "c".
  const size_t eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
    if (why) *why = "wants ISSUER=CLIENT_ID";
    return std::nullopt;
  }
  TrustedIssuer t{text.substr(0, eq), text.substr(eq + 1)};
  // Only a check: the issuer is kept as typed, because it is later compared with "iss" character
  // by character.
  if (!ParseUrl(t.issuer, why)) return std::nullopt;
  return t;
}

std::optional<std::string> ClaimedIssuer(const std::string& token) {
  auto parts = SplitJws(token);
  if (!parts) return std::nullopt;
  const std::string* iss = StringClaim(parts->claims, "iss");
  if (!iss) return std::nullopt;
  return *iss;
}

TrustedIssuers::TrustedIssuers(TrustedIssuersOptions options) : o_(std::move(options)) {}
TrustedIssuers::~TrustedIssuers() = default;

// Whole Unix seconds, the unit of "exp" and "iat" too.
int64_t TrustedIssuers::Now() const {
  if (o_.clock) return o_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool TrustedIssuers::Trusts(const std::string& issuer) const {
  for (const auto& t : o_.issuers)
    if (t.issuer == issuer) return true;
  return false;
}

std::optional<std::string> TrustedIssuers::Download(const std::string& url, std::string* why) const {
  auto u = ParseUrl(url, why);
  if (!u) return std::nullopt;
  std::unique_ptr<httplib::ClientImpl> client;
  if (u->tls) {
    auto tls = std::make_unique<httplib::SSLClient>(u->host, u->port);
    tls->enable_server_certificate_verification(true);
    if (!o_.caFile.empty()) tls->set_ca_cert_path(o_.caFile.c_str());
    client = std::move(tls);
  } else {
    client = std::make_unique<httplib::ClientImpl>(u->host, u->port);
  }
  client->set_connection_timeout(o_.timeoutSeconds, 0);
  client->set_read_timeout(o_.timeoutSeconds, 0);
  client->set_write_timeout(o_.timeoutSeconds, 0);
  // A redirect's target would not have gone through ParseUrl; unfollowed, it ends below as a
  // status other than 200.
  client->set_follow_location(false);
  std::string body;
  bool tooLarge = false;
  // The read timeout limits a single wait, not the whole transfer. With the default of 4 seconds,
  // a chunk that arrives more than 8 seconds after this point ends the download.
  const auto start = std::chrono::steady_clock::now();
  auto r = client->Get(u->path.empty() ? "/" : u->path, httplib::Headers{{"Accept", "application/json"}},
                       [&](const char* data, size_t length) {
                         // A slow trickle may not hold the sign-in longer than the timeout.
                         if (std::chrono::steady_clock::now() - start > std::chrono::seconds(o_.timeoutSeconds * 2))
                           return false;
                         // Tested before appending, so the body never grows past maxResponse; an
                         // answer of exactly that size is accepted.
                         if (body.size() + length > o_.maxResponse) {
                           tooLarge = true;
                           return false;
                         }
                         body.append(data, length);
                         return true;
                       });
  // Comes before the test of `r`, since stopping the receiver also makes the request fail and the
  // real reason would be lost.
  if (tooLarge) {
    if (why) *why = "the issuer's answer is too large";
    return std::nullopt;
  }
  if (!r) {
    if (why) *why = "the issuer cannot be reached (" + httplib::to_string(r.error()) + ")";
    return std::nullopt;
  }
  if (r->status != 200) {
    if (why) *why = "the issuer answered " + std::to_string(r->status);
    return std::nullopt;
  }
  return body;
}

bool TrustedIssuers::Fetch(const TrustedIssuer& issuer, Keys* out, std::string* why) const {
  // Trailing slashes are dropped only for building the address; the issuer's name is compared
  // below with them in place.
  std::string base = issuer.issuer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  auto discovery = Download(base + "/.well-known/openid-configuration", why);
  if (!discovery) return false;
  // With exceptions off, bad JSON gives a discarded value, which is not an object.
  auto d = nlohmann::json::parse(*discovery, nullptr, false);
  if (!d.is_object()) {
    if (why) *why = "the issuer's discovery document is not JSON";
    return false;
  }
  const std::string* named = StringClaim(d, "issuer");
  if (!named || *named != issuer.issuer) {
    if (why) *why = "the issuer's discovery document names another issuer";
    return false;
  }
  const std::string* jwksUri = StringClaim(d, "jwks_uri");
  if (!jwksUri) {
    if (why) *why = "the issuer's discovery document has no jwks_uri";
    return false;
  }
  auto jwks = Download(*jwksUri, why);
  if (!jwks) return false;
  auto j = nlohmann::json::parse(*jwks, nullptr, false);
  if (!j.is_object() || !j["keys"].is_array()) {
    if (why) *why = "the issuer's keys are not a JWKS";
    return false;
  }
  out->byKid.clear();
  for (const auto& k : j["keys"]) {
    if (!k.is_object() || k.value("kty", "") != "RSA") continue;
    // "use" and "alg" are optional: a key without them is taken, one that states another purpose
    // or algorithm is skipped.
    if (k.contains("use") && k.value("use", "") != "sig") continue;
    if (k.contains("alg") && k.value("alg", "") != "RS256") continue;
    const std::string* kid = StringClaim(k, "kid");
    // Keys without a "kid" are left out because lookup goes by it; of two with the same one, the
    // later stays.
    if (kid) out->byKid[*kid] = k;
  }
  return true;
}

// Order matters: issuer, algorithm and key are settled first, then the signature, and only after
// that do the remaining claims count.
std::optional<ExternalAccount> TrustedIssuers::CheckIdToken(const std::string& token, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::optional<ExternalAccount> {
    if (why) *why = reason;
    return std::nullopt;
  };
  auto parts = SplitJws(token);
  if (!parts) return fail("the token is not a signed token");
  const std::string* iss = StringClaim(parts->claims, "iss");
  const TrustedIssuer* issuer = nullptr;
  for (const auto& t : o_.issuers)
    if (iss && t.issuer == *iss) issuer = &t;
  if (!issuer) return fail("the token is from an issuer this service does not trust");
  // Only RS256: "none" or a symmetric algorithm named by the token is never taken.
  if (parts->header.value("alg", "") != "RS256") return fail("the token is not signed with RS256");
  const std::string* kid = StringClaim(parts->header, "kid");
  if (!kid) return fail("the token names no key");

  nlohmann::json key;
  {
    // One fetch at a time; other sign-ins of the issuer wait for its keys.
    std::lock_guard<std::mutex> lock(mutex_);
    Keys& keys = keys_[issuer->issuer];
    auto found = keys.byKid.find(*kid);
    // With 60 seconds between fetches and the last at 1000, an unknown key at 1030 is refused
    // without a download, and one at 1060 causes a new fetch.
    if (found == keys.byKid.end() && (!keys.fetched || Now() - keys.fetchedAt >= o_.refetchSeconds)) {
      Keys fresh;
      std::string reason;
      // Noted before the attempt, so a failed fetch also starts the waiting time and an
      // unreachable issuer is not asked at each sign-in.
      keys.fetchedAt = Now();
      keys.fetched = true;
      if (!Fetch(*issuer, &fresh, &reason)) return fail(reason);
      // Replaced as a whole and only on success: a failed fetch leaves the old keys, a good one
      // drops those no longer published.
      keys.byKid = std::move(fresh.byKid);
      found = keys.byKid.find(*kid);
    }
    if (found == keys.byKid.end()) return fail("the token is signed by a key the issuer does not publish");
    // Copied, so the signature can be verified after the lock is released, while another thread
    // may replace the set.
    key = found->second;
  }
  if (!VerifyRs256(key, parts->signedInput, parts->signature)) return fail("the token's signature is bad");

  const auto& claims = parts->claims;
  const auto& aud = claims["aud"];
  bool audience = aud.is_string() && aud.get<std::string>() == issuer->audience;
  if (aud.is_array()) {
    for (const auto& a : aud) audience = audience || (a.is_string() && a.get<std::string>() == issuer->audience);
    // With several audiences the one it was issued to must be ours.
    if (aud.size() > 1) {
      const std::string* azp = StringClaim(claims, "azp");
      audience = audience && azp && *azp == issuer->audience;
    }
  }
  if (!audience) return fail("the token is for another application");
  const auto& exp = claims["exp"];
  // With 60 seconds of leeway, a token with "exp" 1000 passes up to 1059 and is refused from 1060.
  if (!exp.is_number_integer() || exp.get<int64_t>() + o_.leewaySeconds <= Now()) return fail("the token has expired");
  const auto& iat = claims["iat"];
  // "iat" may be absent; if given as an integer, it may lie ahead of our clock by the leeway at
  // most.
  if (iat.is_number_integer() && iat.get<int64_t>() > Now() + o_.leewaySeconds) return fail("the token is from the future");
  const std::string* sub = StringClaim(claims, "sub");
  if (!sub || sub->empty() || sub->size() > 255) return fail("the token names no account");
  // The issuer goes along because a subject is unique only within its issuer.
  return ExternalAccount{issuer->issuer, *sub};
}

}  // namespace cragway::server
