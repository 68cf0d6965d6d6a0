/*
 * Runs a small OpenID Connect sign-in: authorization code with PKCE, then signed tokens.
 * CheckAuthorize turns a query into an AuthorizeRequest; after SignIn or CreateAccount,
 * IssueConsentTicket parks it in the store, Decide exchanges the ticket for a code, and Token
 * exchanges the code for tokens. Refresh repeats that last step with a refresh token, and
 * CheckIdToken accepts the resulting ID token. Tickets, codes and refresh tokens are random texts
 * handed out once, with only their digests stored as grants. SetPublicUrl must run before tokens
 * are made or checked, since it sets the issuer both sides compare.
 */
#include "server/OpenIdProvider.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <set>
#include <sstream>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace cragway::server {

using json = nlohmann::ordered_json;

namespace {

// The length is in bytes, not characters: 32 random bytes become 43 characters. A failing
// generator throws, so no predictable secret is handed out.
std::string RandomText(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random source");
  return Base64Url(raw);
}

// Grants are stored by digest: a copy of the database holds no usable code.
std::string Handle(const std::string& secret) { return Base64Url(Sha256(secret)); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass from left to right: "a%2Fb+c" becomes "a/b c", and "%2B" gives a plus that is not read
// again as a space. A "%" without two hex digits after it stays as it is.
std::string UrlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The one value of a parameter; none when absent, and "" marks a repeat
// (OAuth parameters must not be sent twice).
std::optional<std::string> One(const FormParams& p, const std::string& key, bool* repeated = nullptr) {
  // A repeat returns none and sets the flag; without a flag it looks the same as an absent
  // parameter. The flag is never cleared here, so a caller can pass one bool through several calls
  // and test it once.
  auto [a, b] = p.equal_range(key);
  if (a == b) return std::nullopt;
  if (std::next(a) != b) {
    if (repeated) *repeated = true;
    return std::nullopt;
  }
  return a->second;
}

// The characters and length PKCE allows for a verifier or challenge. The lower bound of 43 used by
// the callers is the length of a SHA-256 digest in base64url.
bool IsPkceText(const std::string& s, size_t lo, size_t hi) {
  if (s.size() < lo || s.size() > hi) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~')) return false;
  return true;
}

bool Printable(const std::string& s, size_t max) {
  if (s.size() > max) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// The comparison takes the same time wherever the texts differ, so the timing does not tell how
// much of a guess was right. The sizes must match first, because CRYPTO_memcmp reads the same
// count from both.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct Url {
  std::string scheme, host, port, rest;  // rest: path (and any query)
};

// Splits just enough of an address for RedirectMatches to compare it part by part. A loopback
// address with port 5123 and path "/cb" gives the host, "5123" and "/cb"; without a path, `rest`
// is "/". An empty host gives none, so a custom scheme without a host can match only as identical
// text.
std::optional<Url> SplitUrl(const std::string& u) {
  const size_t colon = u.find("://");
  if (colon == std::string::npos) return std::nullopt;
  Url out;
  out.scheme = u.substr(0, colon);
  size_t hostStart = colon + 3;
  size_t pathStart = u.find('/', hostStart);
  std::string authority = u.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
  out.rest = pathStart == std::string::npos ? "/" : u.substr(pathStart);
  // Text before an "@" is user information and the real host follows it; refusing it keeps the
  // host found below unambiguous.
  if (authority.find('@') != std::string::npos) return std::nullopt;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    // The brackets stay part of an IPv6 host, as RedirectMatches compares with "[::1]". The colons
    // inside them must not be taken for the start of a port.
    out.host = authority.substr(0, close + 1);
    std::string tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail[0] != ':') return std::nullopt;
      out.port = tail.substr(1);
    }
  } else {
    size_t p = authority.find(':');
    out.host = authority.substr(0, p);
    if (p != std::string::npos) out.port = authority.substr(p + 1);
  }
  if (out.host.empty()) return std::nullopt;
  // This also catches a second colon: "1:2" as a port is not all digits.
  if (!out.port.empty() && (out.port.size() > 5 || out.port.find_first_not_of("0123456789") != std::string::npos))
    return std::nullopt;
  return out;
}

// Unknown words are dropped rather than refused, and repeats are kept once: "openid foo email
// openid" becomes "openid email". The result is what the grant stores and the token answer
// reports.
std::string FilteredScope(const std::string& scope) {
  static const std::set<std::string> known = {"openid", "profile", "email"};
  std::istringstream in(scope);
  std::string word, out;
  std::set<std::string> seen;
  while (in >> word) {
    if (!known.count(word) || !seen.insert(word).second) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Compares whole words; a plain substring search would find "openid" inside a longer word.
bool HasWord(const std::string& list, const std::string& word) {
  std::istringstream in(list);
  std::string w;
  while (in >> w)
    if (w == word) return true;
  return false;
}

// A registered address may already have a query, in which case the parameters are appended with
// "&". Names and values are encoded here, so callers pass them raw.
std::string WithQuery(const std::string& uri, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out = uri + (uri.find('?') == std::string::npos ? "?" : "&");
  bool first = true;
  for (const auto& [k, v] : params) {
    if (!first) out += '&';
    first = false;
    out += UrlEncode(k) + "=" + UrlEncode(v);
  }
  return out;
}

}  // namespace

// Splits at "&" and "=" before decoding, so an encoded "%26" stays inside its value. A name
// without "=" gets an empty value, and repeated names are all kept so that One can notice them.
FormParams ParseForm(const std::string& text) {
  FormParams out;
  std::string body = text;
  if (!body.empty() && body[0] == '?') body.erase(0, 1);
  size_t start = 0;
  // The <= lets the loop see an empty last pair, which is skipped: for "a=1&" the second round
  // starts at 4, the size, and the next start of 5 ends it.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      out.emplace(UrlDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

// Works on bytes, so a UTF-8 letter becomes several escapes: C3 A9 gives "%C3%A9". A space becomes
// "%20", not "+".
std::string UrlEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// `options` is moved from, so the limiters read their settings from `o_`. Members are initialised
// in the order of their declaration, which must therefore put `o_` before both limiters.
OpenIdProvider::OpenIdProvider(SignInStore& store, SignInOptions options)
    : store_(store),
      o_(std::move(options)),
      perNickname_(o_.perNickname),
      perAddress_(o_.perAddress) {
  // A kept key is read at once, so that a faulty file stops the start; a
  // new one is made on first use (it takes a moment), so that no start
  // waits for it.
  if (!o_.keyFile.empty() && ::access(o_.keyFile.c_str(), F_OK) == 0) Key();
}

// Concurrent first callers wait until one of them has loaded or made the key. If that throws,
// call_once stays open and the next call tries again.
const SigningKey& OpenIdProvider::Key() const {
  std::call_once(keyOnce_, [this] { key_ = SigningKey::LoadOrCreate(o_.keyFile); });
  return *key_;
}

// A hash of a random text that is kept nowhere. It uses the same cost as real accounts, so that
// SignIn spends about as long on an unknown nickname as on a known one.
const std::string& OpenIdProvider::DummyHash() const {
  std::call_once(dummyOnce_, [this] { dummyHash_ = HashPassword(RandomText(16), o_.passwordCost); });
  return dummyHash_;
}

OpenIdProvider::~OpenIdProvider() = default;

// Trailing slashes are cut from the issuer because CheckIdToken compares it as plain text.
// publicUrl_ stays as given and is put in front of paths that begin with "/".
void OpenIdProvider::SetPublicUrl(const std::string& url) {
  publicUrl_ = url;
  issuer_ = o_.issuer.empty() ? url : o_.issuer;
  while (!issuer_.empty() && issuer_.back() == '/') issuer_.pop_back();
}

// Seconds since 1970 on the wall clock, or whatever the optional clock returns. Grants and token
// times both use it, so a replaced clock moves them together.
int64_t OpenIdProvider::Now() const {
  return o_.clock ? o_.clock() : static_cast<int64_t>(std::time(nullptr));
}

// Announces what the other methods enforce: CheckAuthorize accepts only "code" and "S256", and
// Token asks for no client secret. A change there has to be repeated here, because clients
// configure themselves from this document.
json OpenIdProvider::Discovery() const {
  return json{{"issuer", issuer_},
              {"authorization_endpoint", publicUrl_ + "/oidc/authorize"},
              {"token_endpoint", publicUrl_ + "/oidc/token"},
              {"jwks_uri", publicUrl_ + "/oidc/jwks"},
              {"response_types_supported", {"code"}},
              {"grant_types_supported", {"authorization_code", "refresh_token"}},
              {"subject_types_supported", {"public"}},
              {"id_token_signing_alg_values_supported", {"RS256"}},
              {"scopes_supported", {"openid", "profile", "email"}},
              {"claims_supported", {"iss", "sub", "aud", "exp", "iat", "auth_time", "nonce", "nickname",
                                    "preferred_username"}},
              {"token_endpoint_auth_methods_supported", {"none"}},
              {"code_challenge_methods_supported", {"S256"}}};
}

// The first request for this may have to wait while the key is made.
json OpenIdProvider::Jwks() const { return json{{"keys", json::array({Key().PublicJwk()})}}; }

// The pointer leads into o_.clients, so it is valid only while that list stays unchanged.
const SignInClient* OpenIdProvider::Client(const std::string& id) const {
  for (const auto& c : o_.clients)
    if (c.id == id) return &c;
  return nullptr;
}

std::string OpenIdProvider::ClientName(const std::string& id) const {
  const SignInClient* c = Client(id);
  return c && !c->name.empty() ? c->name : id;
}

// Equal text matches. Otherwise only a plain http loopback address registered without a port may
// differ, and only in its port, because a desktop program learns its free port when it starts.
// Registered with the path "/cb" and no port, it matches port 5123 with "/cb" but not with
// "/other". The name localhost gets no such freedom.
bool OpenIdProvider::RedirectMatches(const std::string& registered, const std::string& given) {
  if (registered == given) return true;
  auto r = SplitUrl(registered);
  auto g = SplitUrl(given);
  if (!r || !g) return false;
  const bool loopback = r->scheme == "http" && (r->host == "127.0.0.1" || r->host == "[::1]");
  return loopback && g->scheme == r->scheme && g->host == r->host && g->rest == r->rest && r->port.empty();
}

// Works in two stages. Until the client and return address are known to belong together, errors
// carry only a text for the browser; after that, `fail` also builds errorRedirect so the client
// hears of them. `request` is filled in at the very end, after all the checks.
AuthorizeCheck OpenIdProvider::CheckAuthorize(const FormParams& p) const {
  AuthorizeCheck out;
  bool repeated = false;
  auto clientId = One(p, "client_id", &repeated);
  auto redirect = One(p, "redirect_uri", &repeated);
  const SignInClient* client = clientId ? Client(*clientId) : nullptr;
  bool redirectOk = false;
  if (client && redirect && Printable(*redirect, 512))
    for (const auto& r : client->redirectUris) redirectOk = redirectOk || RedirectMatches(r, *redirect);
  // Without a known client and one of its addresses nothing is sent back:
  // the browser shows the error (no open redirect).
  if (repeated || !client || !redirectOk) {
    out.error = "invalid_request";
    out.description = !client ? "This application is not known to the sign-in service."
                              : "This application asked to return to an address it has not registered.";
    return out;
  }
  // `repeated` is still false here, because a repeat of the first two parameters has already
  // returned. A repeated state reads as none and is left out of the error address.
  auto state = One(p, "state", &repeated);
  auto fail = [&](const char* error, const char* description) {
    out.error = error;
    out.description = description;
    std::vector<std::pair<std::string, std::string>> q = {{"error", error}, {"error_description", description}};
    if (state) q.emplace_back("state", *state);
    out.errorRedirect = WithQuery(*redirect, q);
    return out;
  };
  if (repeated) return fail("invalid_request", "a parameter was sent twice");
  if (state && !Printable(*state, 512)) return fail("invalid_request", "the state is too long");
  // No flag is passed, so a repeated response_type counts as absent and is refused here.
  if (One(p, "response_type").value_or("") != "code") return fail("unsupported_response_type", "only code is supported");
  const std::string scope = FilteredScope(One(p, "scope").value_or(""));
  if (!HasWord(scope, "openid")) return fail("invalid_scope", "the openid scope is required");
  auto challenge = One(p, "code_challenge");
  if (!challenge || One(p, "code_challenge_method").value_or("") != "S256" || !IsPkceText(*challenge, 43, 128))
    return fail("invalid_request", "PKCE with S256 is required");
  auto nonce = One(p, "nonce");
  if (nonce && !Printable(*nonce, 256)) return fail("invalid_request", "the nonce is too long");
  // Stores the address as given, including its port, since Token later compares it as text.
  out.request = AuthorizeRequest{*clientId, *redirect, scope, *challenge, state, nonce};
  return out;
}

bool OpenIdProvider::ValidNickname(const std::string& n) {
  if (n.size() < 3 || n.size() > 24) return false;
  for (unsigned char c : n)
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// Counted in bytes, not characters. The upper bound limits the text given to the password hash;
// SignIn applies the same 256.
bool OpenIdProvider::ValidPassword(const std::string& p) { return p.size() >= 8 && p.size() <= 256; }

// The steady clock keeps changes of the system time from altering the limits. The nickname is
// lower-cased so that "Ann" and "ann" share one allowance. When the nickname's allowance is spent,
// && skips the address limiter, so that attempt is not counted there.
bool OpenIdProvider::TakeAttempt(const std::string& nickname, const std::string& address) {
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::string key = nickname;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return perNickname_.Take(key, now, nullptr) && perAddress_.Take(address, now, nullptr);
}

// An unknown nickname, an invalid one and a wrong password give the same outcome, and each runs
// one password check, so neither the answer nor its timing shows which nicknames exist. `account`
// is written only on success.
SignInOutcome OpenIdProvider::SignIn(const std::string& nickname, const std::string& password,
                                     const std::string& address, SignInAccount* account) {
  if (!TakeAttempt(nickname, address)) return SignInOutcome::TooManyAttempts;
  if (!ValidNickname(nickname) || password.size() > 256) {
    // The result is ignored; the call is made for the time it takes. The cut to 256 bytes bounds
    // the work an oversized password can cause.
    VerifyPassword(password.substr(0, 256), DummyHash());
    return SignInOutcome::WrongPassword;
  }
  auto found = store_.FindAccount(nickname);
  if (!found) {
    VerifyPassword(password, DummyHash());
    return SignInOutcome::WrongPassword;
  }
  if (!VerifyPassword(password, found->passwordHash)) return SignInOutcome::WrongPassword;
  if (account) *account = *found;
  return SignInOutcome::SignedIn;
}

SignInOutcome OpenIdProvider::CreateAccount(const std::string& nickname, const std::string& password,
                                            const std::string& address, SignInAccount* account) {
  if (!TakeAttempt(nickname, address)) return SignInOutcome::TooManyAttempts;
  if (!ValidNickname(nickname)) return SignInOutcome::BadNickname;
  if (!ValidPassword(password)) return SignInOutcome::BadPassword;
  // There is no look-up beforehand: the store's own answer decides whether the nickname is taken,
  // so two simultaneous requests are settled there. The random text, 24 characters from 18 bytes,
  // is not derived from the nickname.
  auto made = store_.CreateAccount(nickname, HashPassword(password, o_.passwordCost), RandomText(18), Now());
  if (!made) return SignInOutcome::NicknameTaken;
  if (account) *account = *made;
  return SignInOutcome::SignedIn;
}

// For a player who leaves before a consent ticket exists, so no grant is involved. The request
// must come from CheckAuthorize, which has matched its return address.
std::string OpenIdProvider::Cancelled(const AuthorizeRequest& r) const {
  std::vector<std::pair<std::string, std::string>> q = {{"error", "access_denied"},
                                                        {"error_description", "the player cancelled the sign-in"}};
  if (r.state) q.emplace_back("state", *r.state);
  q.emplace_back("iss", issuer_);
  return WithQuery(r.redirectUri, q);
}

// Call this only after the account has signed in: the ticket stands for both that account and the
// checked request. Decide takes all of it from the store, so nothing besides the ticket has to
// come back from the browser.
std::string OpenIdProvider::IssueConsentTicket(const AuthorizeRequest& r, const SignInAccount& account) {
  const std::string ticket = RandomText(32);
  SignInGrant g{"consent", account.id, r.clientId, r.redirectUri, r.scope, r.codeChallenge, r.state, r.nonce,
                Now() + o_.consentSeconds};
  store_.PutGrant(Handle(ticket), g, Now());
  return ticket;
}

std::optional<std::string> OpenIdProvider::Decide(const std::string& ticket, bool allow) {
  // Our own tickets have 43 characters; the cap avoids hashing long input.
  if (ticket.empty() || ticket.size() > 128) return std::nullopt;
  SignInGrant g;
  // Taking the grant comes before looking at `allow`, so a refusal uses up the ticket too. The
  // kind "consent" keeps a code or refresh token from serving as a ticket.
  if (store_.TakeGrant(Handle(ticket), "consent", Now(), &g) != GrantTake::Taken) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> q;
  if (!allow) {
    q = {{"error", "access_denied"}, {"error_description", "the player did not allow the sign-in"}};
  } else {
    const std::string code = RandomText(32);
    // The code's grant is the consent grant with another kind and its own expiry, so it carries
    // the client, address, challenge and nonce on to Token.
    SignInGrant c = g;
    c.kind = "code";
    c.expiresAt = Now() + o_.codeSeconds;
    store_.PutGrant(Handle(code), c, Now());
    q = {{"code", code}};
  }
  if (g.state) q.emplace_back("state", *g.state);
  q.emplace_back("iss", issuer_);
  return WithQuery(g.redirectUri, q);
}

// Errors about the request or the code answer 400, an unknown client 401. A repeated grant_type
// reads as none, passes the refresh test below and is then reported as a repeat.
std::pair<int, json> OpenIdProvider::Token(const FormParams& form) {
  auto error = [](const char* code, const char* description) {
    return std::pair<int, json>{400, json{{"error", code}, {"error_description", description}}};
  };
  bool repeated = false;
  auto grantType = One(form, "grant_type", &repeated);
  if (grantType.value_or("") == "refresh_token") return Refresh(form);
  auto code = One(form, "code", &repeated);
  auto redirect = One(form, "redirect_uri", &repeated);
  auto clientId = One(form, "client_id", &repeated);
  auto verifier = One(form, "code_verifier", &repeated);
  if (repeated) return error("invalid_request", "a parameter was sent twice");
  if (grantType.value_or("") != "authorization_code")
    return error("unsupported_grant_type", "only authorization_code is supported");
  if (!clientId || !Client(*clientId)) return {401, json{{"error", "invalid_client"}}};
  if (!code || code->size() > 128 || !redirect || !verifier || !IsPkceText(*verifier, 43, 128))
    return error("invalid_request", "code, redirect_uri and code_verifier are required");
  SignInGrant g;
  // The code is taken before it is compared with the client, address and verifier, so a mismatch
  // below also spends it and the player has to sign in again.
  switch (store_.TakeGrant(Handle(*code), "code", Now(), &g)) {
    case GrantTake::Taken:
      break;
    case GrantTake::Used:
      return error("invalid_grant", "the code was used already");
    case GrantTake::Expired:
      return error("invalid_grant", "the code has expired");
    case GrantTake::Unknown:
      return error("invalid_grant", "unknown code");
  }
  if (g.clientId != *clientId || g.redirectUri != *redirect)
    return error("invalid_grant", "the code was given to another client or address");
  // The client sent the hash at the start and shows the text behind it only now. As clients have
  // no secret, this is what ties the code to the program that began the sign-in.
  if (!SameText(Base64Url(Sha256(*verifier)), g.codeChallenge))
    return error("invalid_grant", "the code verifier does not match");
  return Tokens(g);
}

// Each refresh token works once: taking it ends it, and Tokens puts a new one in the answer that
// the client must keep instead.
std::pair<int, json> OpenIdProvider::Refresh(const FormParams& form) {
  auto error = [](const char* code, const char* description) {
    return std::pair<int, json>{400, json{{"error", code}, {"error_description", description}}};
  };
  bool repeated = false;
  auto token = One(form, "refresh_token", &repeated);
  auto clientId = One(form, "client_id", &repeated);
  if (repeated) return error("invalid_request", "a parameter was sent twice");
  if (!clientId || !Client(*clientId)) return {401, json{{"error", "invalid_client"}}};
  if (!token || token->empty() || token->size() > 128) return error("invalid_request", "refresh_token is required");
  SignInGrant g;
  switch (store_.TakeGrant(Handle(*token), "refresh", Now(), &g)) {
    case GrantTake::Taken:
      break;
    case GrantTake::Used:
      return error("invalid_grant", "the refresh token was used already");
    case GrantTake::Expired:
      return error("invalid_grant", "the refresh token has expired");
    case GrantTake::Unknown:
      return error("invalid_grant", "unknown refresh token");
  }
  // Checked after the take, so a token presented by the wrong client is used up as well.
  if (g.clientId != *clientId) return error("invalid_grant", "the refresh token was given to another client");
  g.nonce.reset();  // a nonce belongs to the sign-in that asked for it
  return Tokens(g);
}

// The common end of Token and Refresh. The account is read again, so a changed nickname shows up
// in the next ID token and a deleted account gets no more tokens.
std::pair<int, json> OpenIdProvider::Tokens(const SignInGrant& g) {
  auto found = store_.FindAccountById(g.accountId);
  if (!found) return {400, json{{"error", "invalid_grant"}, {"error_description", "the account is gone"}}};
  const int64_t now = Now();
  json id{{"iss", issuer_}, {"sub", found->subject}, {"aud", g.clientId}, {"exp", now + o_.tokenSeconds},
          {"iat", now}, {"auth_time", now}, {"azp", g.clientId}};
  if (g.nonce) id["nonce"] = *g.nonce;
  // The nickname goes into the ID token only if the client asked for the "profile" scope and so
  // had it in its grant.
  if (HasWord(g.scope, "profile")) {
    id["nickname"] = found->nickname;
    id["preferred_username"] = found->nickname;
  }
  // The access token is for this provider only (audience: the issuer);
  // "/auth" takes ID tokens for the game's client.
  json access{{"iss", issuer_}, {"sub", found->subject}, {"aud", issuer_}, {"exp", now + o_.tokenSeconds},
              {"iat", now}, {"client_id", g.clientId}, {"scope", g.scope}};
  // The next refresh token, stored by digest like a code.
  const std::string refresh = RandomText(32);
  // Copies the client, account and scope, so a refresh cannot widen what was allowed. The
  // challenge and nonce belong to the finished code exchange and are dropped. The lifetime starts
  // anew each time, so regular use keeps a sign-in alive.
  SignInGrant next = g;
  next.kind = "refresh";
  next.codeChallenge.clear();
  next.nonce.reset();
  next.expiresAt = now + o_.refreshSeconds;
  store_.PutGrant(Handle(refresh), next, now);
  return {200, json{{"access_token", Key().Sign(access)},
                    {"token_type", "Bearer"},
                    {"expires_in", o_.tokenSeconds},
                    {"id_token", Key().Sign(id)},
                    {"refresh_token", refresh},
                    {"scope", g.scope}}};
}

// Returns the account's subject. The signature is checked before any claim is read, and `why` is
// written only on refusal.
std::optional<std::string> OpenIdProvider::CheckIdToken(const std::string& token, std::string* why) const {
  auto fail = [&](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  auto claims = Key().Verify(token);
  if (!claims) return fail("the token is not signed by this service's sign-in key");
  // Indexing a missing claim adds a null, which then fails the type test instead of throwing.
  // References taken earlier stay valid, as this JSON type keeps its members in a map.
  if (!(*claims)["iss"].is_string() || (*claims)["iss"].get<std::string>() != issuer_)
    return fail("the token is from another issuer");
  const auto& aud = (*claims)["aud"];
  // An access token from Tokens names the issuer as its audience, so it does not pass here as an
  // ID token unless both settings are the same text.
  bool audience = aud.is_string() && aud.get<std::string>() == o_.audience;
  if (aud.is_array()) {
    for (const auto& a : aud) audience = audience || (a.is_string() && a.get<std::string>() == o_.audience);
    // With several audiences the one it was issued to must be ours.
    if (aud.size() > 1)
      audience = audience && (*claims)["azp"].is_string() && (*claims)["azp"].get<std::string>() == o_.audience;
  }
  if (!audience) return fail("the token is for another application");
  const auto& exp = (*claims)["exp"];
  // The second named by "exp" is already too late: with 1000 in the token, a clock at 1000 refuses
  // it. A missing or fractional value is refused too.
  if (!exp.is_number_integer() || exp.get<int64_t>() <= Now()) return fail("the token has expired");
  const auto& iat = (*claims)["iat"];
  // Allows five minutes of clock difference: at 1000, an "iat" of 1300 passes and 1301 does not. A
  // token without an integer "iat" skips this test.
  if (iat.is_number_integer() && iat.get<int64_t>() > Now() + 300) return fail("the token is from the future");
  const auto& sub = (*claims)["sub"];
  if (!sub.is_string() || sub.get<std::string>().empty() || sub.get<std::string>().size() > 255)
    return fail("the token names no account");
  // The signature stays good after an account is deleted, so the store is asked each time.
  if (!store_.FindSubject(sub.get<std::string>())) return fail("the token's account no longer exists");
  return sub.get<std::string>();
}

}  // namespace cragway::server
