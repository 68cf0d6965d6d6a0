/*
 * Signs the player in with an OpenID Connect provider through the browser and keeps the login
 * between runs. Init loads the stored login in the background and renews it when it has run out;
 * LogInWithReadPermissions starts a coroutine that reads the provider's discovery document, opens
 * the browser, waits for LoopbackRedirect to receive a code and trades it for tokens. New tokens
 * from either way must pass FromTokens before they reach credentials_ and the store. attempts_
 * numbers the log-ins, so one still waiting for the browser gives way to a newer one.
 */
#include "online/OpenIdSignIn.h"

#include <sys/random.h>

#include <cctype>
#include <ctime>

#include "core/AppHelper.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/web/WebJson.h"
#include "online/LoopbackRedirect.h"
#include "server/Jwt.h"

using namespace engine;

namespace cragway {
namespace {

using server::Base64Url;
using server::FromBase64Url;
using server::Sha256;

// Set once the first run asked for its deferred link.
constexpr const char* kDeferredLinkKey = "deferred_app_link_fetched";

// getrandom may fill only part of the buffer, hence the loop. A failure gives none rather than a
// shorter value, and LogInRoutine then ends the attempt.
std::optional<std::string> Random(size_t n) {
  std::string bytes(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(bytes.data() + got, n - got, 0);
    if (r <= 0) return std::nullopt;
    got += static_cast<size_t>(r);
  }
  return Base64Url(bytes);
}

// Works byte by byte, so a slash becomes "%2F", a space "%20" and a two-byte UTF-8 letter two
// escapes. The unsigned type matters: with a negative char, c >> 4 would index outside `hex`.
std::string Encode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out.push_back(static_cast<char>(c));
    else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Serves both as the query of the browser's address and as the body of the token requests. Fields
// keep the order given.
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += Encode(k) + "=" + Encode(v);
  }
  return out;
}

// Seconds since 1970, the unit of a token's "exp", so the two can be compared directly.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// https, or http to this machine: where a sign-in may be sent.
bool SafeAddress(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return url.size() > 8;
  for (const char* loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://localhost:"})
    if (url.rfind(loopback, 0) == 0) return true;
  return false;
}

// Missing, null and wrongly typed entries all come back as an empty text, so callers have one case
// to test.
std::string Text(const nlohmann::ordered_json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

}  // namespace

OpenIdSignIn::OpenIdSignIn(Component& host, std::string dataDir, ServiceOrigin origin, WebRequestOptions web)
    : host_(host), store_(std::move(dataDir)), origin_(std::move(origin)), web_(std::move(web)) {}

OpenIdSignIn::~OpenIdSignIn() = default;

// Translates the game's permission names to OpenID scopes: {"public_profile", "email"} gives
// "openid profile email". Other names are ignored, and the find calls keep a repeated permission
// from adding its scope twice.
std::string OpenIdSignIn::ScopeFor(const std::vector<std::string>& permissions) {
  std::string scope = "openid";
  for (const auto& p : permissions) {
    if (p == "public_profile" && scope.find("profile") == std::string::npos) scope += " profile";
    if (p == "email" && scope.find("email") == std::string::npos) scope += " email";
  }
  return scope;
}

// Takes the middle one of the token's dot-separated parts. This only decodes; FromTokens compares
// issuer, audience, nonce and expiry. Parsing runs without exceptions, and broken JSON gives a
// discarded value that fails the is_object test.
std::optional<nlohmann::json> OpenIdSignIn::Claims(const std::string& token) {
  const size_t a = token.find('.');
  const size_t b = a == std::string::npos ? a : token.find('.', a + 1);
  if (b == std::string::npos) return std::nullopt;
  auto payload = FromBase64Url(token.substr(a + 1, b - a - 1));
  if (!payload) return std::nullopt;
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  return claims;
}

void OpenIdSignIn::Init(std::function<void()> complete) {
  store_.BeginLoad();
  host_.StartCoroutine(InitRoutine(std::move(complete)));
}

// Ends with initialized_ set and `complete` called whether or not a login was found, so start-up
// cannot hang on a refused or missing one. The caller learns the outcome from IsLoggedIn.
Routine OpenIdSignIn::InitRoutine(std::function<void()> complete) {
  // The keyring answers in the background; frames go on meanwhile.
  while (!store_.ready()) co_await NextFrame{};
  LogNotes();
  std::optional<SignInCredentials> kept = store_.loaded();
  const SignInSettings settings = SignInSettings::Current();
  // A kept login counts for the provider and client it was made with, and
  // while its token lasts; the service judges the token again in any case.
  if (kept && kept->clientId == settings.clientId && (settings.issuer.empty() || kept->issuer == settings.issuer)) {
    // A token with 60 seconds or less to live counts as expired, so one that would run out during
    // start-up is renewed now. Without a refresh token the kept login is simply not used.
    if (kept->expiresAt <= Now() + 60 && !kept->refreshToken.empty() && SafeAddress(kept->tokenEndpoint)) {
      // Expired: a new ID token for the kept refresh token, in the background.
      std::optional<SignInCredentials> fresh;
      co_await RefreshRoutine(*kept, &fresh);
      kept = std::move(fresh);
      // After a refusal `kept` is none and that is what gets saved, so the refused token is not
      // tried again. After a network failure it is the old login, which stays stored but fails the
      // expiry test below.
      store_.Save(kept);
    }
    // The routine may have waited many frames; a log-in completed meanwhile is not replaced by the
    // older one.
    if (kept && kept->expiresAt > Now() + 60 && !credentials_) credentials_ = std::move(kept);
  }
  initialized_ = true;
  if (complete) complete();
}

void OpenIdSignIn::LogNotes() {
  for (const auto& note : store_.TakeNotes()) Log::Info(note);
}

// Expiry is tested on each call, so UserId and AccessToken turn empty by themselves once the token
// runs out, though credentials_ still holds it.
bool OpenIdSignIn::IsLoggedIn() const { return credentials_ && credentials_->expiresAt > Now(); }
std::string OpenIdSignIn::UserId() const { return IsLoggedIn() ? credentials_->userId : std::string(); }
std::string OpenIdSignIn::AccessToken() const { return IsLoggedIn() ? credentials_->idToken : std::string(); }

// The desktop has no social network to tell that the game was opened: the
// service learns it from "/start".
void OpenIdSignIn::ActivateApp() {}

void OpenIdSignIn::FetchDeferredAppLinkData(std::function<void(const std::string&)> answer) {
  // The link that led to the install is the address the first run was
  // opened with (an invitation page hands it to the newly installed game);
  // it is asked for once per installation.
  std::string link;
  if (PlayerPrefs::GetInt(kDeferredLinkKey, 0) == 0) {
    // The mark is saved before the address is read, so a first run opened without a link uses up
    // the one chance too.
    PlayerPrefs::SetInt(kDeferredLinkKey, 1);
    PlayerPrefs::Save();
    link = AppHelper::LastUrl().value_or("");
  }
  if (answer) answer(link);
}

// Both copies must go: with only the one in memory cleared, the next Init would bring the login
// back.
void OpenIdSignIn::LogOut() {
  credentials_.reset();
  store_.Save(std::nullopt);
}

void OpenIdSignIn::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                            std::function<void()> answer) {
  const SignInSettings settings = SignInSettings::Current();
  const std::string scope = settings.scopes.empty() ? ScopeFor(permissions) : settings.scopes;
  // Raising attempts_ here makes an earlier attempt that is still waiting for the browser stop at
  // its next check.
  host_.StartCoroutine(LogInRoutine(scope, std::move(answer), ++attempts_));
}

// Every way out calls `answer` exactly once and without a verdict, so the caller has to ask
// IsLoggedIn. The login changes only at the very end; a failed attempt leaves an existing one in
// place.
Routine OpenIdSignIn::LogInRoutine(std::string scope, std::function<void()> answer, uint64_t attempt) {
  const SignInSettings settings = SignInSettings::Current();
  // An empty `why` means success and logs nothing. The listener is dropped only by the newest
  // attempt, since redirect_ may already belong to a later one.
  auto finish = [&](const std::string& why) {
    if (!why.empty()) Log::Warning("Sign-in failed: " + why);
    if (attempt == attempts_) redirect_.reset();
    if (answer) answer();
  };

  // 1. The provider: the one set, else the online service's own.
  std::string issuer = settings.issuer;
  if (issuer.empty()) {
    // The origin may not be known yet, for example while the service is starting, so it is asked
    // for again each frame until it gives a value.
    std::optional<std::string> origin;
    while (!(origin = origin_())) co_await NextFrame{};
    issuer = *origin;
  }
  if (issuer.empty() || !SafeAddress(issuer)) {
    finish("no sign-in provider is set");
    co_return;
  }
  auto discovery = WebRequest::Get(issuer + "/.well-known/openid-configuration", web_);
  co_await discovery->Send();
  std::optional<nlohmann::ordered_json> d;
  if (!discovery->isNetworkError() && discovery->responseCode() == 200) d = web::ParseJsonObject(discovery->text());
  const std::string authorize = d ? Text(*d, "authorization_endpoint") : "";
  const std::string tokenEndpoint = d ? Text(*d, "token_endpoint") : "";
  // The issuer must match as exact text, so even a differing trailing slash fails. Both endpoints
  // come from the document and pass the same address test as the issuer.
  if (!d || Text(*d, "issuer") != issuer || !SafeAddress(authorize) || !SafeAddress(tokenEndpoint)) {
    finish("the provider's discovery document is missing or names another issuer");
    co_return;
  }

  // 2. The browser, with PKCE, a state and a nonce of this attempt.
  auto verifier = Random(32);
  auto state = Random(24);
  auto nonce = Random(24);
  if (!verifier || !state || !nonce) {
    finish("no random source");
    co_return;
  }
  redirect_ = std::make_unique<LoopbackRedirect>("/callback", *state);
  if (!redirect_->open()) {
    finish("no loopback port for the browser's answer");
    co_return;
  }
  // Kept as a copy because the token request must repeat the same address after redirect_ is gone.
  const std::string redirectUri = redirect_->redirectUri();
  // An endpoint that already has a query is extended with "&". Only the verifier's hash travels
  // through the browser; the verifier itself goes out with the token request.
  const std::string url = authorize + (authorize.find('?') == std::string::npos ? "?" : "&") +
                          Form({{"response_type", "code"},
                                {"client_id", settings.clientId},
                                {"redirect_uri", redirectUri},
                                {"scope", scope},
                                {"state", *state},
                                {"nonce", *nonce},
                                {"code_challenge", Base64Url(Sha256(*verifier))},
                                {"code_challenge_method", "S256"}});
  if (!SignInSettings::OpenBrowser(url)) {
    finish("the browser could not be opened");
    co_return;
  }

  // 3. The browser's answer, within the time a player may take.
  const double deadline = Time::realtimeSinceStartup() + settings.waitSeconds;
  std::optional<LoopbackRedirect::Params> back;
  // The attempt is compared first: once a newer log-in has started, redirect_ is no longer this
  // attempt's to read.
  while (attempt == attempts_ && !(back = redirect_->result()) && Time::realtimeSinceStartup() < deadline)
    co_await NextFrame{};
  if (attempt != attempts_) {
    if (answer) answer();  // a newer log-in took over
    co_return;
  }
  // Frees the port and joins the listener's thread before the token request, also when the time
  // ran out.
  redirect_.reset();
  if (!back) {
    finish("the browser did not come back in time");
    co_return;
  }
  if (back->count("error") || !back->count("code")) {
    // The error code only: the description is the provider's text.
    finish("the provider answered " + (back->count("error") ? (*back)["error"] : std::string("without a code")));
    co_return;
  }
  // Providers need not send "iss" with the code, so it is compared only when present.
  if (back->count("iss") && (*back)["iss"] != issuer) {
    finish("the answer came from another issuer");
    co_return;
  }

  // 4. The code for the tokens.
  WebRequestOptions o = web_;
  auto token = WebRequest::Post(tokenEndpoint,
                                Form({{"grant_type", "authorization_code"},
                                      {"code", (*back)["code"]},
                                      {"redirect_uri", redirectUri},
                                      {"client_id", settings.clientId},
                                      {"code_verifier", *verifier}}),
                                "application/x-www-form-urlencoded", o);
  co_await token->Send();
  std::optional<nlohmann::ordered_json> t;
  // The body is parsed before the status is looked at, because a refusal carries its "error" code
  // there and the log message uses it.
  if (!token->isNetworkError()) t = web::ParseJsonObject(token->text());
  if (!t || token->responseCode() != 200) {
    finish("the provider refused the code (" + (t ? Text(*t, "error") : std::string("no answer")) + ")");
    co_return;
  }
  std::string why;
  std::optional<SignInCredentials> c = FromTokens(*t, issuer, settings.clientId, *nonce, &why);
  if (!c) {
    finish(why);
    co_return;
  }
  // FromTokens does not know this address, but a later RefreshRoutine needs it. credentials_ takes
  // its copy before `c` is moved into the store.
  c->tokenEndpoint = tokenEndpoint;
  credentials_ = c;
  store_.Save(std::move(c));
  finish("");
}

// Makes credentials from a token answer only if the ID token's claims fit. `nonce` is the
// attempt's own for a log-in and none for a refresh; `why` must point to a string and is set on
// failure.
std::optional<SignInCredentials> OpenIdSignIn::FromTokens(const nlohmann::ordered_json& answer,
                                                          const std::string& issuer, const std::string& clientId,
                                                          const std::optional<std::string>& nonce, std::string* why) {
  auto claims = Claims(Text(answer, "id_token"));
  if (!claims) {
    *why = "the provider sent no ID token";
    return std::nullopt;
  }
  auto claim = [&](const char* key) {
    return (*claims).contains(key) && (*claims)[key].is_string() ? (*claims)[key].get<std::string>() : std::string();
  };
  // On this non-const JSON a missing "aud" is added as null, which is neither text nor list, so
  // the token is refused.
  const auto& aud = (*claims)["aud"];
  bool forUs = aud.is_string() && aud.get<std::string>() == clientId;
  if (aud.is_array())
    for (const auto& a : aud) forUs = forUs || (a.is_string() && a.get<std::string>() == clientId);
  // A missing or non-integer expiry becomes 0, which the test below treats as long past.
  const int64_t exp =
      (*claims).contains("exp") && (*claims)["exp"].is_number_integer() ? (*claims)["exp"].get<int64_t>() : 0;
  // A refreshed token carries no nonce; a sign-in's must carry its own.
  const bool nonceOk = nonce ? claim("nonce") == *nonce : !(*claims).contains("nonce");
  if (claim("iss") != issuer || !forUs || !nonceOk || exp <= Now() || claim("sub").empty()) {
    *why = "the ID token is not for this sign-in";
    return std::nullopt;
  }
  SignInCredentials c;
  c.issuer = issuer;
  c.clientId = clientId;
  c.userId = claim("sub");
  c.nickname = claim("nickname").empty() ? claim("preferred_username") : claim("nickname");
  c.idToken = Text(answer, "id_token");
  c.expiresAt = exp;
  // Empty when the answer brought none; InitRoutine then has nothing to renew with.
  c.refreshToken = Text(answer, "refresh_token");
  return c;
}

// The result goes through `out`, which must outlive the routine; InitRoutine ensures that by
// awaiting it. `out` is set on each path: the old login, a renewed one, or none.
Routine OpenIdSignIn::RefreshRoutine(SignInCredentials kept, std::optional<SignInCredentials>* out) {
  auto r = WebRequest::Post(kept.tokenEndpoint,
                            Form({{"grant_type", "refresh_token"},
                                  {"refresh_token", kept.refreshToken},
                                  {"client_id", kept.clientId}}),
                            "application/x-www-form-urlencoded", web_);
  co_await r->Send();
  // Only a missing answer or a 5xx status keeps the old login. Any other failure, such as a 400,
  // gives none and so gives the login up.
  if (r->isNetworkError() || r->responseCode() >= 500) {
    // No answer: the refresh token stays for a later start.
    *out = std::move(kept);
    co_return;
  }
  std::optional<nlohmann::ordered_json> t;
  if (r->responseCode() == 200) t = web::ParseJsonObject(r->text());
  std::string why = "the provider refused the refresh token";
  std::optional<SignInCredentials> c = t ? FromTokens(*t, kept.issuer, kept.clientId, std::nullopt, &why) : std::nullopt;
  // The same account, or nothing.
  if (c && c->userId != kept.userId) {
    why = "the refreshed token names another account";
    c.reset();
  }
  if (c) c->tokenEndpoint = kept.tokenEndpoint;
  else Log::Warning("The kept sign-in could not be renewed: " + why);
  *out = std::move(c);
}

}  // namespace cragway
