// Players' countries from the operator's address ranges: a player calling
// from a range gets its country with the first start, keeps it, and rides
// are ranked on that country's board. On both storage engines.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/server/ServerTestSupport.h"

namespace cragway::server::test {
namespace {

// Checks that a service given address ranges by its operator file assigns a country to a player
// and ranks rides on that country's board. The fixture writes the file, starts the service on the
// engine named by the test parameter and offers Start and RideOf as its calls. Players start
// first, then ride, then one of them reads the board.
json DeviceKeys(const Identity& who) {
  return json{{"player", who.profile}, {"playerUuid", who.profile}, {"version", who.version},
              {"platform", who.platform}, {"deviceModel", "Test Machine"}, {"osVersion", "Linux 6.1"}};
}

class CountryTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string database;
    if (GetParam() == "postgresql") {
      CRAGWAY_REQUIRE_POSTGRES(url);
      database = *url;
    }
    dir = MakeTempDir("country");
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the service below is built with its path.
    std::ofstream(dir + "/operator.json") << R"({"countries": {"127.0.0.0/8": "JP", "10.0.0.0/8": "DE"}})";
    service = std::make_unique<RunningService>(database, false, 256,
                                               [this](ServiceOptions& o) { o.operatorConfig = dir + "/operator.json"; });
  }
  void TearDown() override {
    service.reset();
    std::filesystem::remove_all(dir);
  }
  json Start(const Identity& who) {
    Reply r = service->Call("start", DeviceKeys(who), who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body;
  }
  // Progress and time follow from the distance: 150 gives 0.625 and 12.5. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void RideOf(const Identity& who, int distance) {
    json body{{"uuid", NewGuidText()}, {"world", "forest"}, {"level", "forest01"}, {"vehicle", "rover"},
              {"upgrades", {1, 1, 1, 1}}, {"reason", "crash"}, {"progress", distance / 240.0},
              {"completed", false}, {"distance", distance}, {"time", distance / 12.0}, {"coins", 0},
              {"timestamp", 1766700000}, {"leaderboardScope", "country"}};
    body.update(DeviceKeys(who));
    Reply r = service->Call("ride", body, who);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }

  std::string dir;
  std::unique_ptr<RunningService> service;
};

TEST_P(CountryTest, ACallersRangeNamesItsCountryAndItsBoard) {
  Identity a = NewIdentity(), b = NewIdentity();
  EXPECT_EQ(Start(a)["profile"]["country"], "JP") << "the test calls from 127.0.0.1";
  Start(b);
  RideOf(a, 150);
  RideOf(b, 180);
  Reply board = service->Call("leaderboards/forest01/country", DeviceKeys(a), a);
  ASSERT_EQ(board.status, 200) << board.body.dump();
  EXPECT_EQ(board.body["country"], "JP");
  // An ASSERT, because the next check reads row 1.
  ASSERT_EQ(board.body["rows"].size(), 2u) << "both players are on the country's board";
  // The caller rode 150 against 180, so its own row is the second, index 1.
  EXPECT_EQ(board.body["rows"][1]["highlighted"], true);
  // The country stays with the profile.
  EXPECT_EQ(Start(a)["profile"]["country"], "JP");
}

INSTANTIATE_TEST_SUITE_P(Engines, CountryTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace cragway::server::test
