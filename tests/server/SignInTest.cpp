// The service's own OpenID provider and "/auth": the pages and the code
// flow as a browser drives them, the checks of every code and token, the
// account links across devices, and the operator's export and delete — on
// both storage engines.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "server/Jwt.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SignInTestSupport.h"

namespace cragway::server::test {
namespace {

// As in the service tests, a missing state leaves out the "state" key altogether. The device
// identifier is not in the body; it belongs to the Identity given to Call.
json StartBody(const Identity& who, const std::optional<json>& state) {
  json body{{"tzOffset", 0}, {"language", "en"}, {"preferredLanguage", "en"}, {"device", "desktop"},
            {"player", who.profile}, {"playerUuid", who.profile}, {"version", who.version},
            {"platform", who.platform}};
  if (state) body["state"] = *state;
  return body;
}

// Coins and distance are parameters so that a test can tell whose state came back; the rest is the
// same for everyone. The inner {"rover", {...}} pair becomes a JSON object because its list holds
// pairs that start with a string, while the four numbers stay an array.
json SomeState(int coins, int distance) {
  return json{{"jams", 12},
              {"coins", coins},
              {"vehicles", {{"rover", {2, 1, 0, 3}}}},
              {"scores", {{"forest01", {{"progress", 1.0}, {"completed", true}, {"distance", distance}, {"time", 41.5}}}}}};
}

// The body of an "auth" call. The provider reads "facebook", but the token in it is an ID token
// from the service's own sign-in pages. A start can carry the inner "auth" object next to its
// state.
json SocialAuth(const std::string& token) { return json{{"auth", {{"provider", "facebook"}, {"token", token}}}}; }

class SignInTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Leaves early when PostgreSQL is missing, so `browser` and `service` may still be null when
  // TearDown runs; resetting a null pointer does nothing.
  void SetUp() override {
    std::string database;
    if (GetParam() == "postgresql") {
      CRAGWAY_REQUIRE_POSTGRES(url);
      database = *url;
    }
    dir = MakeTempDir("signin");
    // Runs without TLS, so the pages are reached by http. The options have to be changed in this
    // callback, which runs before the service starts.
    service = std::make_unique<RunningService>(database, true, 64, [this](ServiceOptions& o) {
      // The key lies in the test's directory and not with the service, so it outlives a restart
      // within the test.
      o.signIn.keyFile = dir + "/signin-key.pem";
      // A fixed name instead of the real address: the port differs from run to run, but the issuer
      // in tokens can then be compared with a constant.
      o.signIn.issuer = "http://signin.test";
      // A second client next to those already in the options, for trading a code or using a token
      // under the wrong client. Its redirect address is registered without a port.
      o.signIn.clients.push_back({"other-app", "Other", {"http://127.0.0.1/callback"}});
      // Real time plus `offset`, so a test can let codes and tokens expire without waiting. The
      // lambda keeps `this`, so the service must not outlive the fixture.
      o.signIn.clock = [this] { return static_cast<int64_t>(std::time(nullptr)) + offset.load(); };
    });
    browser = std::make_unique<SignInBrowser>(service->port());
  }
  // The service goes before the directory that holds its key file. The error_code form of
  // remove_all reports a failure instead of throwing, so a failed clean-up does not fail the test.
  void TearDown() override {
    browser.reset();
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Goes through the whole browser flow with "create" and returns the ID token made for
  // `clientId`. The password is the same for every account, so tests can sign in again with
  // "correct horse". On failure it records the error and returns an empty text, and the test goes
  // on.
  std::string NewAccount(const std::string& nickname, const std::string& clientId = "cragway") {
    auto token = browser->IdToken(nickname, "correct horse", "create", clientId);
    EXPECT_TRUE(token) << "no token for " << nickname;
    return token.value_or("");
  }
  // Asks the service for the linked accounts. A refresh also works for an identity that has not
  // started yet, as the export test does after a refused sign-in.
  json Accounts(const Identity& who) {
    Reply r = service->Call("refresh", json::object(), who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body["accounts"];
  }

  std::string dir;
  // Seconds added to the service's clock. It is atomic because the test writes it while the
  // service's threads may be reading it.
  std::atomic<int64_t> offset{0};
  std::unique_ptr<RunningService> service;
  std::unique_ptr<SignInBrowser> browser;
};

TEST_P(SignInTest, DiscoveryNamesTheEndpointsAndTheKeyThatSignsTheTokens) {
  PageReply d = browser->Get("/.well-known/openid-configuration");
  ASSERT_EQ(d.status, 200);
  json doc = json::parse(d.body);
  EXPECT_EQ(doc["issuer"], "http://signin.test");
  // The endpoints follow the address the service is reached at, while the issuer above stays the
  // configured name.
  const std::string base = "http://127.0.0.1:" + std::to_string(service->port());
  EXPECT_EQ(doc["authorization_endpoint"], base + "/oidc/authorize");
  EXPECT_EQ(doc["token_endpoint"], base + "/oidc/token");
  EXPECT_EQ(doc["code_challenge_methods_supported"], json::array({"S256"}));
  json keys = json::parse(browser->Get("/oidc/jwks").body)["keys"];
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]["kty"], "RSA");
  EXPECT_EQ(keys[0]["alg"], "RS256");

  // The key was made on first start and kept for this user alone.
  struct stat st{};
  ASSERT_EQ(stat((dir + "/signin-key.pem").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permissions: 0600 is read and write
  // for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // The ID token names the key, the issuer, the game and the account.
  const std::string token = NewAccount("Rider_One");
  auto parts = token.substr(0, token.find('.'));
  // The header is the part before the first dot. Its "kid" has to match the published key, since
  // that is how a client finds the key to check with.
  EXPECT_EQ(json::parse(*FromBase64Url(parts))["kid"], keys[0]["kid"]);
  // Cuts out the part between the first and the last dot. For "aa.bbb.cc" the dots are at 2 and 6,
  // so it takes 6 - 2 - 1 = 3 characters from position 3: "bbb".
  json claims = json::parse(*FromBase64Url(token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1)));
  EXPECT_EQ(claims["iss"], "http://signin.test");
  EXPECT_EQ(claims["aud"], "cragway");
  EXPECT_EQ(claims["nonce"], "nonce-1");
  EXPECT_EQ(claims["nickname"], "Rider_One");
  EXPECT_GT(claims["exp"].get<int64_t>(), claims["iat"].get<int64_t>());
  EXPECT_FALSE(claims["sub"].get<std::string>().empty());
}

TEST_P(SignInTest, TheSignInPageChecksNicknameAndPassword) {
  NewAccount("Rider_Two");
  Pkce pkce = Pkce::Make("p");
  AuthorizeParams a;
  a.challenge = pkce.challenge;
  PageReply page = browser->Get("/oidc/authorize?" + a.Query());
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("id=\"nickname\""), std::string::npos);
  // The page has to carry the challenge along in its form, or the code issued after the sign-in
  // could not be tied to the verifier.
  EXPECT_NE(page.body.find("name=\"code_challenge\" value=\"" + pkce.challenge + "\""), std::string::npos);

  // `text` is looked for anywhere in the page. A wrong password and an unknown nickname expect the
  // same status and the same words, so a failed sign-in does not tell which nicknames exist.
  struct Case {
    const char* nickname;
    const char* password;
    const char* action;
    int status;
    const char* text;
  } cases[] = {
      {"Rider_Two", "wrong horse", "signin", 401, "Wrong nickname or password."},
      {"nobody_here", "correct horse", "signin", 401, "Wrong nickname or password."},
      {"rider_two", "correct horse", "create", 409, "This nickname is taken."},  // case does not tell names apart
      {"a b", "correct horse", "create", 400, "A nickname has 3 to 24"},
      {"New_Rider", "short", "create", 400, "A password has at least 8 characters."},
      {"RIDER_TWO", "correct horse", "signin", 200, "Signed in as <b id=\"account\">Rider_Two</b>"},
  };
  // The cases run in order against one service. The last one signs in with the nickname in
  // capitals after a failed try, and expects the name shown as it was first written.
  for (const auto& c : cases) {
    PageReply r = browser->SignIn(a, c.nickname, c.password, c.action);
    EXPECT_EQ(r.status, c.status) << c.nickname << "/" << c.password;
    EXPECT_NE(r.body.find(c.text), std::string::npos) << c.nickname << ": " << r.body;
    // Only a good sign-in gets as far as a consent ticket.
    EXPECT_EQ(SignInBrowser::Ticket(r.body).empty(), c.status != 200) << c.nickname;
    // The page never shows the password back.
    EXPECT_EQ(r.body.find(c.password), std::string::npos) << c.nickname;
  }
}

TEST_P(SignInTest, BadAuthorizationRequestsAreShownOrSentBackAsErrors) {
  Pkce pkce = Pkce::Make("b");
  // An unknown client or an unregistered redirect address is shown as a 400, because sending the
  // browser on would mean following an address nobody registered. Once both are accepted, other
  // errors go back to the client by a 303 with its state.
  struct Case {
    const char* what;
    std::function<void(AuthorizeParams&)> change;
    int status;          // 400: shown in the browser; 303: sent back to the client
    const char* error;   // the error sent back
  } cases[] = {
      {"unknown client", [](AuthorizeParams& a) { a.clientId = "stranger"; }, 400, ""},
      {"unregistered path", [](AuthorizeParams& a) { a.redirectUri = "http://127.0.0.1:50123/other"; }, 400, ""},
      {"not loopback", [](AuthorizeParams& a) { a.redirectUri = "http://evil.test:50123/callback"; }, 400, ""},
      {"https on loopback", [](AuthorizeParams& a) { a.redirectUri = "https://127.0.0.1:50123/callback"; }, 400, ""},
      {"no PKCE", [](AuthorizeParams& a) { a.challenge.clear(); }, 303, "invalid_request"},
      {"plain PKCE", [](AuthorizeParams& a) { a.method = "plain"; }, 303, "invalid_request"},
      {"no openid scope", [](AuthorizeParams& a) { a.scope = "profile"; }, 303, "invalid_scope"},
      {"any loopback port", [](AuthorizeParams& a) { a.redirectUri = "http://127.0.0.1:61999/callback"; }, 200, ""},
      {"IPv6 loopback", [](AuthorizeParams& a) { a.redirectUri = "http://[::1]:4000/callback"; }, 200, ""},
  };
  for (const auto& c : cases) {
    AuthorizeParams a;
    // Set before `change` runs, since the "no PKCE" case clears it again. Every case starts from a
    // good request and spoils or varies one thing.
    a.challenge = pkce.challenge;
    c.change(a);
    PageReply r = browser->Get("/oidc/authorize?" + a.Query());
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == 303) {
      // rfind with position 0 looks at the start only, so this asks whether the location begins
      // with the redirect address and "?".
      EXPECT_EQ(r.location.rfind(a.redirectUri + "?", 0), 0u) << c.what << ": " << r.location;
      EXPECT_EQ(SignInBrowser::Param(r.location, "error"), c.error) << c.what;
      EXPECT_EQ(SignInBrowser::Param(r.location, "state"), "state-1") << c.what;
    } else {
      // Covers the 200 answers as well as the 400 ones: a request that is accepted shows the
      // sign-in page and sends nobody on yet.
      EXPECT_TRUE(r.location.empty()) << c.what << " must not redirect: " << r.location;
    }
  }
}

TEST_P(SignInTest, ACodeIsTradedOnceByItsClientWithItsVerifierBeforeItExpires) {
  NewAccount("Rider_Code");
  // The defaults describe a proper trade. Each refused row in the table differs from the "good"
  // one in a single value, so the refusal can be put down to that value.
  struct Case {
    const char* what;
    std::string clientId = "cragway";
    std::string redirectUri = "http://127.0.0.1:50123/callback";
    bool wrongVerifier = false;
    int64_t laterSeconds = 0;
    int status;
  };
  Case cases[] = {
      {"good", "cragway", "http://127.0.0.1:50123/callback", false, 0, 200},
      {"wrong verifier", "cragway", "http://127.0.0.1:50123/callback", true, 0, 400},
      {"other client", "other-app", "http://127.0.0.1:50123/callback", false, 0, 400},
      {"unknown client", "stranger", "http://127.0.0.1:50123/callback", false, 0, 401},
      {"other redirect", "cragway", "http://127.0.0.1:50124/callback", false, 0, 400},
      {"expired", "cragway", "http://127.0.0.1:50123/callback", false, 61, 400},
  };
  for (const auto& c : cases) {
    // Back to the present before a new code is made; otherwise the code after the "expired" case
    // would be issued 61 seconds ahead.
    offset = 0;
    Pkce pkce = Pkce::Make("c");
    AuthorizeParams a;
    a.challenge = pkce.challenge;
    // A new code for every case, because a code that has been traded cannot be used to try the
    // next one.
    PageReply back = browser->Authorize(a, "Rider_Code", "correct horse");
    auto code = SignInBrowser::Param(back.location, "code");
    ASSERT_TRUE(code) << c.what << ": " << back.location;
    EXPECT_EQ(SignInBrowser::Param(back.location, "state"), "state-1");
    EXPECT_EQ(SignInBrowser::Param(back.location, "iss"), "http://signin.test");
    // Moves the clock between issuing the code and trading it. With 61 seconds the code must have
    // expired.
    offset = c.laterSeconds;
    // A wrong verifier is taken from a different Pkce, so it is well formed and fails only because
    // it does not belong to the challenge.
    PageReply t = browser->Token(*code, c.wrongVerifier ? Pkce::Make("x").verifier : pkce.verifier, c.clientId,
                                 c.redirectUri);
    EXPECT_EQ(t.status, c.status) << c.what << ": " << t.body;
    // The unknown client is answered with 401 and is left out here; the other refusals share the
    // error "invalid_grant".
    if (c.status == 400) {
      EXPECT_EQ(json::parse(t.body)["error"], "invalid_grant") << c.what;
    }
    if (c.status == 200) {
      EXPECT_TRUE(json::parse(t.body)["id_token"].is_string());
      // The same code a second time: refused.
      PageReply again = browser->Token(*code, pkce.verifier);
      EXPECT_EQ(again.status, 400);
      EXPECT_EQ(json::parse(again.body)["error_description"], "the code was used already");
    }
  }
}

TEST_P(SignInTest, ARefreshTokenServesOnceForItsClientAndBringsTheNext) {
  NewAccount("Rider_Refresh");
  Pkce pkce = Pkce::Make("r");
  AuthorizeParams a;
  a.challenge = pkce.challenge;
  auto code = SignInBrowser::Param(browser->Authorize(a, "Rider_Refresh", "correct horse").location, "code");
  ASSERT_TRUE(code);
  json first = json::parse(browser->Token(*code, pkce.verifier).body);
  ASSERT_TRUE(first["refresh_token"].is_string());
  // Trades a refresh token as the named client. The token is URL-encoded since it travels in a
  // form body.
  auto refresh = [&](const std::string& token, const std::string& client) {
    return browser->PostForm("/oidc/token", "grant_type=refresh_token&refresh_token=" + UrlEncode(token) +
                                                "&client_id=" + client);
  };
  EXPECT_EQ(refresh(first["refresh_token"], "other-app").status, 400) << "another client's";
  // Spent by the refused try above: a refresh token serves its first use only.
  EXPECT_EQ(refresh(first["refresh_token"], "cragway").status, 400);

  // The first token is spent, so a second sign-in has to supply a new one. The same PKCE pair
  // serves again because `a` still holds its challenge.
  code = SignInBrowser::Param(browser->Authorize(a, "Rider_Refresh", "correct horse").location, "code");
  json second = json::parse(browser->Token(*code, pkce.verifier).body);
  // Two hours on: an ID token is refused after 3601 seconds in the auth test, but the refresh
  // token must still work.
  offset = 7200;  // the ID token has expired meanwhile
  PageReply renewed = refresh(second["refresh_token"], "cragway");
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  json r = json::parse(renewed.body);
  ASSERT_TRUE(r["id_token"].is_string());
  // Every renewal has to bring a new refresh token, because the one just used is spent.
  EXPECT_NE(r["refresh_token"], second["refresh_token"]);
  const std::string id = r["id_token"];
  json claims = json::parse(*FromBase64Url(id.substr(id.find('.') + 1, id.rfind('.') - id.find('.') - 1)));
  // The nonce ties a token to one authorization request, and a renewal has no such request behind
  // it.
  EXPECT_FALSE(claims.contains("nonce"));
  Identity who = NewIdentity();
  // Runs with the clock still two hours ahead, so the token passes only if its times were set at
  // the renewal and not copied from the first sign-in.
  EXPECT_EQ(service->Call("auth", SocialAuth(id), who).status, 200) << "the renewed token is good";
  EXPECT_EQ(refresh(second["refresh_token"], "cragway").status, 400) << "used already";
  EXPECT_EQ(refresh(r["refresh_token"], "cragway").status, 200) << "the next one serves";
  offset = 31 * 86400;
  EXPECT_EQ(refresh(r["refresh_token"], "cragway").status, 400) << "expired";
}

TEST_P(SignInTest, CancelledConsentSendsAccessDeniedAndATicketServesOnce) {
  NewAccount("Rider_Deny");
  Pkce pkce = Pkce::Make("d");
  AuthorizeParams a;
  a.challenge = pkce.challenge;
  // Stops at the consent page. Its body holds the ticket that Decide sends back, and the same page
  // is used twice below to show that the ticket serves once.
  PageReply consent = browser->SignIn(a, "Rider_Deny", "correct horse");
  ASSERT_EQ(consent.status, 200);
  PageReply denied = browser->Decide(consent.body, "deny");
  EXPECT_EQ(denied.status, 303);
  EXPECT_EQ(SignInBrowser::Param(denied.location, "error"), "access_denied");
  // A refusal must not bring a code along with the error.
  EXPECT_FALSE(SignInBrowser::Param(denied.location, "code"));
  EXPECT_EQ(SignInBrowser::Param(denied.location, "state"), "state-1");
  // Giving up on the sign-in page goes back the same way, with no account.
  PageReply cancelled = browser->SignIn(a, "", "", "cancel");
  EXPECT_EQ(cancelled.status, 303);
  EXPECT_EQ(SignInBrowser::Param(cancelled.location, "error"), "access_denied");
  EXPECT_EQ(SignInBrowser::Param(cancelled.location, "state"), "state-1");
  // The ticket is spent: allowing afterwards does nothing.
  PageReply late = browser->Decide(consent.body, "allow");
  EXPECT_EQ(late.status, 400);
  // No redirect either, so a decision changed after the fact cannot get a code to the client.
  EXPECT_TRUE(late.location.empty());
}

TEST_P(SignInTest, AuthTakesOnlyGoodTokensOfThisIssuerForTheGame) {
  const std::string good = NewAccount("Rider_Auth");
  // Signed by the same service with the same key and issuer as `good`; what sets it apart is the
  // audience.
  const std::string otherApp = NewAccount("Rider_Other", "other-app");
  // A token of another service (its own key) that claims this issuer.
  std::string foreign;
  {
    // This service gets no key file from the fixture and signs with a key of its own, while it
    // names the same issuer. It is gone at the end of the block; only its token is kept.
    RunningService elsewhere("", true, 8, [](ServiceOptions& o) { o.signIn.issuer = "http://signin.test"; });
    foreign = SignInBrowser(elsewhere.port()).IdToken("Rider_Auth", "correct horse", "create").value_or("");
    ASSERT_FALSE(foreign.empty());
  }
  std::string tampered = good;
  // Changes one character of the signature, to 'B' if it was already 'A', so there is always a
  // difference. The very last character would be a poor choice: in base64url it can hold unused
  // bits, and changing those may leave the decoded bytes the same.
  tampered[tampered.size() - 5] = tampered[tampered.size() - 5] == 'A' ? 'B' : 'A';
  const std::string header = Base64Url(R"({"alg":"none","typ":"JWT"})");
  const std::string payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  // The genuine claims under a header that says "none", with nothing after the last dot. Accepting
  // it would mean taking the token's own word that it needs no signature.
  const std::string unsigned_ = header + "." + payload + ".";

  // Tokens that do not hold up expect 401; a provider or body the call does not take expects 400.
  struct Case {
    const char* what;
    json body;
    int64_t laterSeconds;
    int status;
  } cases[] = {
      {"another audience", SocialAuth(otherApp), 0, 401},
      {"expired", SocialAuth(good), 3601, 401},
      {"tampered", SocialAuth(tampered), 0, 401},
      {"another key", SocialAuth(foreign), 0, 401},
      {"unsigned", SocialAuth(unsigned_), 0, 401},
      {"not a token", SocialAuth("hello"), 0, 401},
      {"games service", json{{"auth", {{"provider", "google"}, {"authCode", "x"}}}}, 0, 400},
      {"no token", json{{"auth", {{"provider", "facebook"}}}}, 0, 400},
  };
  // Every case uses a new profile, so a link made by mistake in one case cannot hide in the next.
  // The profile is started first and must come out with no account.
  for (const auto& c : cases) {
    Identity who = NewIdentity();
    ASSERT_EQ(service->Call("start", StartBody(who, SomeState(100, 50)), who).status, 200);
    // The clock is moved for the auth call alone and set back before the accounts are read.
    offset = c.laterSeconds;
    Reply r = service->Call("auth", c.body, who);
    offset = 0;
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.dump();
    EXPECT_EQ(Accounts(who), json::array()) << c.what << ": nothing may be linked";
  }

  // The good one links the account to the profile and answers like "/start".
  Identity who = NewIdentity();
  ASSERT_EQ(service->Call("start", StartBody(who, SomeState(100, 50)), who).status, 200);
  // The same token was refused as "expired" in the loop. With the clock back it is accepted, so
  // that refusal left no mark on it.
  Reply r = service->Call("auth", SocialAuth(good), who);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["profile"]["uuid"], who.profile);
  ASSERT_EQ(r.body["accounts"].size(), 1u);
  EXPECT_EQ(r.body["accounts"][0]["provider"], "facebook");
  // The linked account's id is the token's "sub" claim, not the nickname.
  const std::string sub = json::parse(*FromBase64Url(payload))["sub"];
  EXPECT_EQ(r.body["accounts"][0]["id"], sub);
  EXPECT_FALSE(r.body.contains("state")) << "the profile's own state stays";
  EXPECT_TRUE(r.body.contains("levels"));
}

TEST_P(SignInTest, ASecondDeviceSigningInGetsTheAccountsStateAndMayUseTheProfile) {
  const std::string token = NewAccount("Rider_Two_Devices");
  Identity a = NewIdentity();
  // 4321 coins and 777 distance differ from B's 5 and 1, so the values in the later answers show
  // whose state was sent.
  ASSERT_EQ(service->Call("start", StartBody(a, SomeState(4321, 777)), a).status, 200);
  ASSERT_EQ(service->Call("auth", SocialAuth(token), a).status, 200);

  // B has a profile and progress of its own; the sign-in rides with its start.
  Identity b = NewIdentity();
  json start = StartBody(b, SomeState(5, 1));
  // Puts the sign-in next to B's own state in one body. The account's state has to win, although B
  // sends its own with the same request.
  start["auth"] = SocialAuth(token)["auth"];
  Reply r = service->Call("start", start, b);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["profile"]["uuid"], a.profile) << "B is now A's profile";
  // The state comes along because the answer is about another profile than the caller's. When an
  // account is first linked to the caller's own profile, the auth test expects no state.
  ASSERT_TRUE(r.body.contains("state"));
  EXPECT_EQ(r.body["state"]["coins"], 4321);
  EXPECT_EQ(r.body["state"]["vehicles"]["rover"], json::array({2, 1, 0, 3}));
  EXPECT_EQ(r.body["state"]["scores"]["forest01"]["distance"], 777);

  // B's calls under A's profile are accepted from now on; a device that
  // never signed in is still refused.
  Identity bAsA{a.profile, b.device};
  EXPECT_EQ(service->Call("refresh", json::object(), bAsA).status, 200);
  EXPECT_EQ(service->Call("event", json{{"uuid", NewGuidText()}, {"event", "opened"}, {"value", 1}}, bAsA).status, 200);
  Identity stranger{a.profile, NewIdentity().device};
  EXPECT_EQ(service->Call("refresh", json::object(), stranger).status, 403);
  // "/auth" from B's old profile id answers the same way.
  Reply again = service->Call("auth", SocialAuth(token), b);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["profile"]["uuid"], a.profile);
  EXPECT_EQ(again.body["state"]["coins"], 4321);
}

TEST_P(SignInTest, ExportAndDeleteCoverAccountsAndLinks) {
  const std::string token = NewAccount("Rider_Gone");
  Identity a = NewIdentity(), b = NewIdentity();
  ASSERT_EQ(service->Call("start", StartBody(a, SomeState(10, 10)), a).status, 200);
  ASSERT_EQ(service->Call("auth", SocialAuth(token), a).status, 200);
  // B signs in without a start before it, which is enough to link its device to A's profile.
  ASSERT_EQ(service->Call("auth", SocialAuth(token), b).status, 200);

  auto exported = service->service().ExportPlayer(a.profile);
  ASSERT_TRUE(exported);
  EXPECT_EQ((*exported)["accounts"].size(), 1u);
  ASSERT_EQ((*exported)["signInAccounts"].size(), 1u);
  EXPECT_EQ((*exported)["signInAccounts"][0]["nickname"], "Rider_Gone");
  // One entry for B. A's own device is the profile's owner and is not counted as linked.
  EXPECT_EQ((*exported)["linkedDevices"].size(), 1u);
  // Searching the whole export as text finds a hash or an identifier under whatever key it might
  // sit. Encoded Argon2 hashes carry the name "argon2" in them.
  const std::string text = exported->dump();
  EXPECT_EQ(text.find("argon2"), std::string::npos) << "no password hash";
  EXPECT_EQ(text.find(b.device), std::string::npos) << "no device identifier";

  ASSERT_TRUE(service->service().DeletePlayer(a.profile));
  // The account is gone with the player: its token links nothing any more,
  // its nickname signs in no more, and B's link went too.
  Identity c = NewIdentity();
  // The token has not expired and its signature still holds. It is refused because the account it
  // names no longer exists.
  EXPECT_EQ(service->Call("auth", SocialAuth(token), c).status, 401);
  EXPECT_EQ(Accounts(c), json::array());
  AuthorizeParams p;
  p.challenge = Pkce::Make().challenge;
  EXPECT_EQ(browser->SignIn(p, "Rider_Gone", "correct horse").status, 401);
  Identity bAsA{a.profile, b.device};
  // With profile and link gone, the id is free again: B's device gets a 200 and a new profile
  // under the same uuid. The different playerId shows that nothing of the deleted player was
  // picked up.
  Reply r = service->Call("refresh", json::object(), bAsA);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body["profile"]["playerId"], (*exported)["profile"]["playerId"]) << "a new profile, not the deleted one";
}

TEST_P(SignInTest, TheKeptKeyStillChecksTokensAfterARestart) {
  const std::string token = NewAccount("Rider_Restart");
  // Starts again on the same database and key file. With a new key, the token made before the
  // restart would fail like the "another key" case of the auth test.
  service->Restart();
  // Built again with the port asked anew, since the restarted service may listen on another one.
  browser = std::make_unique<SignInBrowser>(service->port());
  Identity who = NewIdentity();
  EXPECT_EQ(service->Call("auth", SocialAuth(token), who).status, 200);
}

TEST_P(SignInTest, PasswordGuessesAreLimitedPerNickname) {
  NewAccount("Rider_Guess");
  AuthorizeParams a;
  a.challenge = Pkce::Make().challenge;
  int limited = 0;
  // Adds 1 for each answer that is a 429. The check asks for at least one in twelve wrong guesses,
  // so the exact limit may change without breaking the test as long as it is reached within
  // twelve.
  for (int i = 0; i < 12; ++i) limited += browser->SignIn(a, "Rider_Guess", "guess " + std::to_string(i)).status == 429;
  EXPECT_GE(limited, 1);
  // Even the right password waits now.
  EXPECT_EQ(browser->SignIn(a, "Rider_Guess", "correct horse").status, 429);
}

// As in the service tests, every test runs once per engine and the engine's name ends the test's
// name.
INSTANTIATE_TEST_SUITE_P(Engines, SignInTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace cragway::server::test
