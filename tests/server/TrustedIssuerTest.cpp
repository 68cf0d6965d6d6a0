// "/auth" with ID tokens of another OpenID provider the operator trusts:
// a second service on loopback over TLS plays that provider (discovery,
// keys, token endpoint); its good tokens link an account keyed by issuer
// and subject, every bad one is refused with nothing linked.
#include <atomic>
#include <filesystem>

#include "server/Jwt.h"
#include "server/TrustedIssuers.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/SignInTestSupport.h"

namespace cragway::server::test {
namespace {

json StartBody(const Identity& who) {
  return json{{"tzOffset", 0},        {"language", "en"},      {"preferredLanguage", "en"},
              {"device", "desktop"},  {"player", who.profile}, {"playerUuid", who.profile},
              {"version", who.version}, {"platform", who.platform}};
}

json SocialAuth(const std::string& token) { return json{{"auth", {{"provider", "facebook"}, {"token", token}}}}; }

std::string Subject(const std::string& token) {
  auto parts = SplitJws(token);
  return parts ? parts->claims.value("sub", "") : "";
}

// Signs in on `service` with `token` as a new player; the status and the
// links stored for the player.
struct AuthResult {
  int status = 0;
  std::vector<Account> links;
  json accounts;
};
AuthResult SignInWith(RunningService& service, const std::string& token) {
  Identity who = NewIdentity();
  Reply start = service.Call("start", StartBody(who), who);
  EXPECT_EQ(start.status, 200) << start.body.dump();
  AuthResult out;
  Reply r = service.Call("auth", SocialAuth(token), who);
  out.status = r.status;
  out.accounts = r.body.value("accounts", json());
  out.links = service.storage().Accounts(start.body["profile"]["playerId"].get<int64_t>());
  return out;
}

class TrustedIssuerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      CRAGWAY_REQUIRE_POSTGRES(url);
      database = *url;
    }
    // The outside provider: TLS on loopback, its issuer its own address.
    provider = std::make_unique<RunningService>("", false, 16, [this](ServiceOptions& o) {
      o.signIn.issuer.clear();
      o.signIn.clients.push_back({"other-app", "Other", {"http://127.0.0.1/callback"}});
      o.signIn.clock = [this] { return static_cast<int64_t>(std::time(nullptr)) + offset.load(); };
    });
    issuer = "https://127.0.0.1:" + std::to_string(provider->port());
    browser = std::make_unique<SignInBrowser>(provider->port(), provider->caCert());
    PageReply discovery = browser->Get("/.well-known/openid-configuration");
    ASSERT_EQ(discovery.status, 200);
    ASSERT_EQ(json::parse(discovery.body)["issuer"], issuer);
  }

  std::unique_ptr<RunningService> Trusting(const std::string& db, const std::string& caFile) {
    return std::make_unique<RunningService>(db, true, 16, [&](ServiceOptions& o) {
      o.trusted.issuers.push_back({issuer, "cragway"});
      o.trusted.caFile = caFile;
      o.trusted.timeoutSeconds = 2;
    });
  }

  std::string database;
  std::atomic<int64_t> offset{0};
  std::string issuer;
  std::unique_ptr<RunningService> provider;
  std::unique_ptr<SignInBrowser> browser;
};

TEST_P(TrustedIssuerTest, GoodTokensOfATrustedIssuerLinkTheAccountAndBadOnesNothing) {
  auto service = Trusting(database, provider->caCert());
  const std::string good = browser->IdToken("Rider_Outside", "correct horse", "create").value_or("");
  ASSERT_FALSE(good.empty());
  const std::string otherApp = browser->IdToken("Rider_Outside", "correct horse", "signin", "other-app").value_or("");
  offset = -4000;  // issued over an hour ago: expired past any leeway
  const std::string expired = browser->IdToken("Rider_Outside", "correct horse").value_or("");
  offset = 0;
  // Another key that claims the trusted issuer, and a token of an issuer
  // not trusted at all.
  std::string otherKey, untrusted;
  {
    RunningService impostor("", true, 8, [&](ServiceOptions& o) { o.signIn.issuer = issuer; });
    otherKey = SignInBrowser(impostor.port()).IdToken("Rider_Outside", "correct horse", "create").value_or("");
    RunningService stranger("", true, 8);
    untrusted = SignInBrowser(stranger.port()).IdToken("Rider_Stranger", "correct horse", "create").value_or("");
  }
  ASSERT_FALSE(otherApp.empty() || expired.empty() || otherKey.empty() || untrusted.empty());

  struct Case {
    const char* what;
    const std::string& token;
  } refused[] = {{"another audience", otherApp}, {"expired", expired}, {"another key", otherKey},
                 {"an issuer not trusted", untrusted}};
  for (const auto& c : refused) {
    AuthResult r = SignInWith(*service, c.token);
    EXPECT_EQ(r.status, 401) << c.what;
    EXPECT_TRUE(r.links.empty()) << c.what << ": nothing may be linked";
  }

  AuthResult r = SignInWith(*service, good);
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.links.size(), 1u);
  EXPECT_EQ(r.links[0].provider, issuer) << "linked under the issuer, apart from the own provider's accounts";
  EXPECT_EQ(r.links[0].id, Subject(good));
  ASSERT_EQ(r.accounts.size(), 1u);
  EXPECT_EQ(r.accounts[0]["provider"], "facebook") << "the game knows it as its social sign-in";
  EXPECT_EQ(r.accounts[0]["id"], Subject(good));
  // The same account from another device finds the same profile.
  AuthResult again = SignInWith(*service, good);
  ASSERT_EQ(again.status, 200);
  EXPECT_TRUE(again.links.empty()) << "the new device's own profile stays unlinked";
}

TEST_P(TrustedIssuerTest, AnIssuerThatCannotBeCheckedIsRefused) {
  const std::string good = browser->IdToken("Rider_Outside", "correct horse", "create").value_or("");
  ASSERT_FALSE(good.empty());
  // A CA that did not sign the provider's certificate.
  RunningService other("", false, 8);
  auto wrongCa = Trusting("", other.caCert());
  AuthResult r = SignInWith(*wrongCa, good);
  EXPECT_EQ(r.status, 401) << "an unverified certificate";
  EXPECT_TRUE(r.links.empty());

  auto service = Trusting(database, provider->caCert());
  provider.reset();  // the issuer is gone
  r = SignInWith(*service, good);
  EXPECT_EQ(r.status, 401) << "an unreachable issuer";
  EXPECT_TRUE(r.links.empty());
}

TEST(TrustedIssuerOption, IssuersMustBeHttpsOrLoopbackAndNameAClient) {
  struct Case {
    const char* text;
    bool good;
  } cases[] = {
      {"https://id.example.org=game", true},   {"https://id.example.org/tenant/v2.0=abc-123", true},
      {"http://127.0.0.1:8080=game", true},    {"http://[::1]:9=game", true},
      {"http://id.example.org=game", false},   {"https://id.example.org", false},
      {"https://id.example.org=", false},      {"=game", false},
      {"ftp://id.example.org=game", false},    {"https://user@id.example.org=game", false},
      {"https://id.example.org:99999=game", false},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(ParseTrustedIssuer(c.text, &why).has_value(), c.good) << c.text << ": " << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, TrustedIssuerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace cragway::server::test
