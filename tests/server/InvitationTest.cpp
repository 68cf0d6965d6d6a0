// Invitations: a player's link opened by another makes them friends, who
// then see each other in "friends" and in the friends leaderboards; the
// link's page; export and deletion of friendships. On both storage engines.
#include <string>
#include <vector>

#include "server/Invitations.h"
#include "tests/server/ServerTestSupport.h"

namespace cragway::server::test {
namespace {

TEST(InvitationCodeTest, ReadsTheCodeOfTheSchemeAndOfTheLinkBase) {
  const std::string base = "https://ride.example/";
  struct Case {
    std::string address;
    std::optional<std::string> code;
  } cases[] = {
      {"cragway://i/ABCD2345", "ABCD2345"},
      {"CRAGWAY://i/abcd2345", "ABCD2345"},  // scheme and code are case-blind
      {"cragway://i/ABCD2345/", "ABCD2345"},
      {"cragway://i/ABCD2345?from=mail#top", "ABCD2345"},
      {"https://ride.example/i/XY7Z9KMN", "XY7Z9KMN"},
      {"https://ride.example/", std::nullopt},  // the bare link base: no code
      {"https://ride.example/i/", std::nullopt},
      {"https://other.example/i/XY7Z9KMN", std::nullopt},  // another site's link
      {"cragway://i/AB", std::nullopt},                     // too short
      {"cragway://i/" + std::string(33, 'A'), std::nullopt},
      {"cragway://i/ABC'--12", std::nullopt},  // only letters and digits
      {"cragway://i/ABCD/2345", std::nullopt},
      {"cragway://level/forest01", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(InvitationCode(c.address, base), c.code) << c.address;
  // Without a link base only the game's own scheme counts.
  EXPECT_EQ(InvitationCode("https://ride.example/i/XY7Z9KMN", ""), std::nullopt);
  EXPECT_EQ(InvitationCode("cragway://i/XY7Z9KMN", ""), "XY7Z9KMN");
}

TEST(InvitationPageTest, OffersToOpenTheGameAndEscapesTheNick) {
  std::string page = InvitationPage("XY7Z9KMN", "<script>alert(1)</script> & Co");
  EXPECT_NE(page.find("href=\"cragway://i/XY7Z9KMN\""), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co invites you"), std::string::npos);
  EXPECT_NE(InvitationPage("XY7Z9KMN", "").find("A friend invites you"), std::string::npos);
}

json DeviceKeys(const Identity& who) {
  return json{{"player", who.profile}, {"playerUuid", who.profile}, {"version", who.version},
              {"platform", who.platform}, {"deviceModel", "Test Machine"}, {"osVersion", "Linux 6.1"}};
}

json RideBody(const Identity& who, int distance, double time) {
  json body{{"uuid", NewGuidText()},  {"world", "forest"},     {"level", "forest01"}, {"vehicle", "rover"},
            {"upgrades", {1, 0, 2, 0}}, {"reason", "crash"},    {"progress", distance / 240.0},
            {"completed", false},     {"distance", distance}, {"time", time},        {"coins", 40},
            {"timestamp", 1766700000}, {"leaderboardScope", "friends"}};
  body.update(DeviceKeys(who));
  return body;
}

class InvitationTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string database;
    if (GetParam() == "postgresql") {
      CRAGWAY_REQUIRE_POSTGRES(url);
      database = *url;
    }
    service = std::make_unique<RunningService>(database);
    linkBase = "https://127.0.0.1:" + std::to_string(service->port()) + "/";
  }

  // "/start", with the address the game was opened with when given.
  json Start(const Identity& who, const std::string& url = {}) {
    json body{{"tzOffset", 0}, {"language", "en"}};
    if (!url.empty()) body["url"] = url;
    body.update(DeviceKeys(who));
    Reply r = service->Call("start", body, who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  }

  json Refresh(const Identity& who, const std::string& url = {}) {
    json body = json::object();
    if (!url.empty()) body["url"] = url;
    Reply r = service->Call("refresh", body, who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  }

  static std::vector<std::string> Invites(const json& friends) {
    std::vector<std::string> out;
    for (const auto& f : friends) out.push_back(f["invite"].get<std::string>());
    return out;
  }

  // The friends leaderboard of forest01 as (rank, distance, highlighted).
  std::vector<std::tuple<int64_t, int64_t, bool>> FriendsBoard(const Identity& who) {
    Reply r = service->Call("leaderboards/forest01/friends", DeviceKeys(who), who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    std::vector<std::tuple<int64_t, int64_t, bool>> rows;
    for (const auto& row : r.body["rows"])
      rows.emplace_back(row["rank"].get<int64_t>(), row["distance"].get<int64_t>(), row["highlighted"].get<bool>());
    return rows;
  }

  std::unique_ptr<RunningService> service;
  std::string linkBase;
};

TEST_P(InvitationTest, OpeningALinkMakesFriendsWhoShareTheFriendsLeaderboard) {
  Identity a = NewIdentity(), b = NewIdentity(), stranger = NewIdentity();
  const std::string inviteA = Start(a)["profile"]["invite"];
  Start(stranger);
  // Both ride the level before they are friends; the stranger rides it too.
  ASSERT_EQ(service->Call("ride", RideBody(a, 150, 11.0), a).status, 200);
  Start(b);
  ASSERT_EQ(service->Call("ride", RideBody(b, 180, 12.0), b).status, 200);
  ASSERT_EQ(service->Call("ride", RideBody(stranger, 200, 9.0), stranger).status, 200);
  using Rows = std::vector<std::tuple<int64_t, int64_t, bool>>;
  EXPECT_EQ(FriendsBoard(a), (Rows{{1, 150, true}}));

  // B opens A's link: the start that carries it already lists A.
  json opened = Start(b, linkBase + "i/" + inviteA);
  const std::string inviteB = opened["profile"]["invite"];
  EXPECT_EQ(Invites(opened["friends"]), std::vector<std::string>{inviteA});
  EXPECT_EQ(opened["friends"][0]["vehicles"], 0);
  EXPECT_EQ(opened["friends"][0]["scores"], 0);
  // A sees B at the next refresh; the stranger sees no one.
  EXPECT_EQ(Invites(Refresh(a)["friends"]), std::vector<std::string>{inviteB});
  EXPECT_EQ(Refresh(stranger)["friends"], json::array());

  // Each sees both rides, ranked, with the own row highlighted; the
  // stranger's better ride is on neither board.
  EXPECT_EQ(FriendsBoard(a), (Rows{{1, 180, false}, {2, 150, true}}));
  EXPECT_EQ(FriendsBoard(b), (Rows{{1, 180, true}, {2, 150, false}}));
  EXPECT_EQ(FriendsBoard(stranger), (Rows{{1, 200, true}}));
  // The ride's answer carries the same board.
  Reply ride = service->Call("ride", RideBody(a, 190, 13.0), a);
  ASSERT_EQ(ride.status, 200) << ride.body.dump();
  ASSERT_EQ(ride.body["leaderboard"]["rows"].size(), 2u);
  EXPECT_EQ(ride.body["leaderboard"]["rank"]["rank"], 1);
  EXPECT_EQ(FriendsBoard(b), (Rows{{1, 190, false}, {2, 180, true}}));

  // The game sends the address with every start and refresh of the run:
  // opening it again, in either form, makes no second friendship.
  EXPECT_EQ(Refresh(b, "cragway://i/" + inviteA)["friends"].size(), 1u);
  EXPECT_EQ(Start(b, "CRAGWAY://i/" + inviteA)["friends"].size(), 1u);
  // The country board of players without a country stays their own ride.
  Reply country = service->Call("leaderboards/forest01/country", DeviceKeys(a), a);
  EXPECT_EQ(country.body["rows"].size(), 1u) << country.body.dump();
}

TEST_P(InvitationTest, AddressesThatInviteNoOneChangeNothing) {
  Identity a = NewIdentity(), b = NewIdentity();
  const std::string inviteA = Start(a)["profile"]["invite"];
  Start(b);
  for (const std::string& url : {
           "cragway://i/" + inviteA,  // A's own link, opened by A
           linkBase,                  // the bare link base
           linkBase + "i/ZZZZ2222",   // no such code
           std::string("https://elsewhere.example/i/") + inviteA,
           std::string("cragway://level/forest01"),
       }) {
    EXPECT_EQ(Start(a, url)["friends"], json::array()) << url;
    EXPECT_EQ(Refresh(a, url)["friends"], json::array()) << url;
  }
  EXPECT_EQ(Refresh(b)["friends"], json::array());
}

TEST_P(InvitationTest, TheLinkServesAPageThatOpensTheGame) {
  Identity a = NewIdentity();
  const std::string invite = Start(a)["profile"]["invite"];
  Reply page = service->Get("/i/" + invite);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.raw.find("href=\"cragway://i/" + invite + "\""), std::string::npos) << page.raw;
  // The code is read case-blind, as the game reads it.
  std::string lowerCase = invite;
  for (char& c : lowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Reply lower = service->Get("/i/" + lowerCase);
  EXPECT_EQ(lower.status, 200);
  EXPECT_EQ(service->Get("/i/ZZZZ2222").status, 404);
  EXPECT_EQ(service->Get("/i/not-a-code").status, 404);
}

TEST_P(InvitationTest, ExportListsFriendsAndDeletionEndsTheFriendships) {
  Identity a = NewIdentity(), b = NewIdentity();
  const std::string inviteA = Start(a)["profile"]["invite"];
  const std::string inviteB = Start(b, "cragway://i/" + inviteA)["profile"]["invite"];
  auto exported = service->service().ExportPlayer(b.profile);
  ASSERT_TRUE(exported);
  ASSERT_EQ((*exported)["friends"].size(), 1u) << exported->dump();
  EXPECT_EQ((*exported)["friends"][0]["uuid"], a.profile);
  EXPECT_EQ((*exported)["friends"][0]["invite"], inviteA);

  ASSERT_TRUE(service->service().DeletePlayer(b.profile));
  EXPECT_EQ(Refresh(a)["friends"], json::array());
  EXPECT_EQ((*service->service().ExportPlayer(a.profile))["friends"], json::array());
  EXPECT_FALSE(service->storage().FindProfileByInvite(inviteB));
}

INSTANTIATE_TEST_SUITE_P(Engines, InvitationTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace cragway::server::test
