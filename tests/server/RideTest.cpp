// Rides, ghosts and leaderboards: the rank index against a brute-force
// ranking, the ghost check on tracks made by the game's recorder, and the
// calls over TLS on loopback on both storage engines.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include <libpq-fe.h>
#include <png.h>

#include "ghosts/GhostFile.h"
#include "ghosts/GhostTrack.h"
#include "server/Avatar.h"
#include "server/RankIndex.h"
#include "server/RideCheck.h"
#include "tests/server/ServerTestSupport.h"

namespace cragway::server::test {
namespace {

// ---- the rank index ----

struct Brute {
  std::map<int64_t, RankedRide> rides;  // profile -> ride (one level)
  // Ranks by plain sorting, so it can serve as the reference for the index. An empty country takes
  // every ride. Lower keys come first, and the key must tell any two rides apart, or the order of
  // ties would be unspecified and could differ from the index.
  std::vector<RankedRide> Sorted(const std::string& country) const {
    std::vector<RankedRide> out;
    for (const auto& [p, r] : rides)
      if (country.empty() || r.country == country) out.push_back(r);
    std::sort(out.begin(), out.end(), [](const RankedRide& a, const RankedRide& b) { return a.Key() < b.Key(); });
    return out;
  }
};

// Works out from the sorted reference what Leaderboard has to return for one player: total, rank,
// rows and ghost. The arguments 10 and 2 ask for the top ten and two neighbours on either side.
// Positions here count from 0, the ranks of the view from 1.
void ExpectSameBoard(const RankIndex& index, const Brute& brute, const std::string& country, int64_t player,
                     const std::string& where) {
  const auto sorted = brute.Sorted(country);
  const auto view = index.Leaderboard("forest01", country, player, 10, 2);
  ASSERT_EQ(view.total, static_cast<int64_t>(sorted.size())) << where;
  auto own = std::find_if(sorted.begin(), sorted.end(), [&](const RankedRide& r) { return r.profileId == player; });
  // The set joins the top ten and the player's neighbourhood in order and without duplicates. A
  // player at position 10 of 30 adds 8 to 12 to 0 to 9, which makes 13 rows; one at position 20
  // adds 18 to 22, which makes 15 rows with a gap between.
  std::set<int64_t> wanted;
  for (int64_t i = 0; i < std::min<int64_t>(10, sorted.size()); ++i) wanted.insert(i);
  if (own != sorted.end()) {
    // The player's own ride is on the board here, so size() - 1 cannot wrap. The bounds cut the
    // window at the ends: the leader at position 0 gets 0 to 2.
    const int64_t at = own - sorted.begin();
    ASSERT_EQ(view.rank, at + 1) << where;
    for (int64_t i = std::max<int64_t>(0, at - 2); i <= std::min<int64_t>(sorted.size() - 1, at + 2); ++i)
      wanted.insert(i);
  } else {
    ASSERT_FALSE(view.rank) << where;
  }
  // A wrong row count has to stop the check here, because the loop below indexes the rows by the
  // wanted count.
  ASSERT_EQ(view.rows.size(), wanted.size()) << where;
  size_t k = 0;
  for (int64_t i : wanted) {
    EXPECT_EQ(view.rows[k].first, i + 1) << where;
    EXPECT_EQ(view.rows[k].second.rideId, sorted[i].rideId) << where;
    ++k;
  }
  // The ghost: the nearest better ride with one, else the player's own.
  std::optional<int64_t> ghost;
  bool ownGhost = false;
  // A player without a ride on this board counts as standing behind the last one, so the search
  // then starts at the worst ride. With ghosts at positions 0 and 3, a player at 4 gets the one at
  // 3, a player at 3 the one at 0, and the player at 0 falls through to the own ghost.
  const int64_t limit = own != sorted.end() ? own - sorted.begin() : static_cast<int64_t>(sorted.size());
  for (int64_t i = limit - 1; i >= 0; --i)
    if (sorted[i].hasGhost) {
      ghost = sorted[i].rideId;
      break;
    }
  if (!ghost && own != sorted.end() && own->hasGhost) {
    ghost = own->rideId;
    ownGhost = true;
  }
  ASSERT_EQ(view.ghost.has_value(), ghost.has_value()) << where;
  if (ghost) {
    EXPECT_EQ(view.ghost->rideId, *ghost) << where;
    EXPECT_EQ(view.ghostIsOwn, ownGhost) << where;
  }
}

TEST(RankIndexTest, MatchesABruteForceRankingThroughInsertsImprovementsAndDeletions) {
  // The fixed seed makes a failure repeatable at the same step. Of the ten values of op, 0 to 6
  // put a ride, 7 flips a ghost flag, and 8 and 9 remove a ride, so the board grows and shrinks
  // during the run.
  std::mt19937_64 rng(18);
  RankIndex index;
  Brute brute;
  const std::vector<std::string> countries = {"DE", "FR", "JP", ""};
  int64_t nextRide = 1;
  for (int step = 0; step < 10000; ++step) {
    const int64_t player = static_cast<int64_t>(rng() % 1500) + 1;
    const int op = static_cast<int>(rng() % 10);
    if (op < 7) {
      // Narrow ranges: many equal distances and equal times.
      RankedRide r;
      r.rideId = nextRide++;
      r.rideUuid = std::to_string(r.rideId);
      r.profileId = player;
      r.level = "forest01";
      // The country follows from the player's number, so it stays the same over all rides of one
      // player. Numbers with remainder 3 get no country and show up on the unfiltered board alone.
      r.country = countries[static_cast<size_t>(player) % countries.size()];
      r.distance = static_cast<int64_t>(rng() % 40);
      // The times are 0.0 to 2.0 in halves, which a double holds exactly, so equal draws are truly
      // equal times. With 40 distances that makes 200 pairs for up to 1500 players.
      r.time = static_cast<double>(rng() % 5) * 0.5;
      r.hasGhost = rng() % 3 == 0;
      // Only improvements replace a best ride, as the service does.
      auto it = brute.rides.find(player);
      if (it == brute.rides.end() || r.Key() < it->second.Key()) {
        index.Put(r);
        brute.rides[player] = r;
      }
    } else if (op < 8) {
      auto it = brute.rides.find(player);
      if (it != brute.rides.end()) {
        // The index gets the flipped value before the reference is flipped. In the other order,
        // the index would receive the old value again and the two would part.
        index.SetGhost(player, "forest01", !it->second.hasGhost);
        it->second.hasGhost = !it->second.hasGhost;
      }
    } else {
      // Players without a ride are drawn here too, so the result of Remove is compared as well:
      // true when there was a ride to take out.
      EXPECT_EQ(index.Remove(player, "forest01"), brute.rides.erase(player) == 1);
    }
    // A comparison sorts the whole reference, so it runs every 250 steps and once more after the
    // last step, 9999, which is no multiple of 250.
    if (step % 250 == 0 || step == 9999) {
      const std::string where = "step " + std::to_string(step);
      ASSERT_EQ(index.Size(), brute.rides.size()) << where;
      for (int probe = 0; probe < 8; ++probe) {
        const int64_t who = static_cast<int64_t>(rng() % 1500) + 1;
        ExpectSameBoard(index, brute, "", who, where);
        // The remainder by 3 leaves out the empty country, which would ask for the unfiltered
        // board again. Players got their country by the remainder by 4, so many probes ask for a
        // foreign board: player 4 rides for DE but is looked up in FR and must have no rank there.
        ExpectSameBoard(index, brute, countries[static_cast<size_t>(who) % 3], who, where + " country");
      }
    }
  }
  // Every rank at the end.
  const auto sorted = brute.Sorted("");
  for (size_t i = 0; i < sorted.size(); ++i)
    ASSERT_EQ(index.Rank("forest01", "", sorted[i].profileId), static_cast<int64_t>(i + 1));
  // RemovePlayer takes no level, unlike Remove. With the leader gone, the former second must hold
  // rank 1 without being put again.
  index.RemovePlayer(sorted.front().profileId);
  EXPECT_FALSE(index.Rank("forest01", "", sorted.front().profileId));
  EXPECT_EQ(index.Rank("forest01", "", sorted[1].profileId), 1);
}

// ---- the ghost check ----

// forest01 as its scene has it: start (0, 0.8497), finish at x 160 (240 m).
LevelGeometry Forest01() { return {0.0, 0.8497, 160.0, 240, 1500}; }

// A track from the game's recorder: rest for `idle` steps, then drive at
// `speed` units per second for `seconds`.
std::vector<uint8_t> Track(double speed, double seconds, int idle = 10, double startX = 0) {
  GhostFile file;
  file.Vehicle = "rover";
  GhostTrackRecorder recorder;
  // The recorder takes whole hundredths of a unit and the cast drops the rest: the height 0.8497
  // becomes 84. The recorded start is therefore slightly below the one in the geometry, and the
  // ghost check has to allow for that.
  auto at = [&](double x) {
    return GhostPosition{static_cast<int64_t>(x * 100), static_cast<int64_t>(0.8497 * 100), 0};
  };
  recorder.Begin(file, at(startX));
  // Both loops share the counter, so the drive follows the rest without a gap in the frame
  // numbers. The first step after Begin is frame 1.
  int64_t frame = 0;
  for (int i = 0; i < idle; ++i) recorder.Step(file, ++frame, at(startX));
  // One step is 0.02 s, so 12 s are 600 steps, and at 10 units per second each moves 0.2 units, or
  // 20 hundredths.
  const int steps = static_cast<int>(seconds / 0.02);
  // The position is computed from i and not added up step by step, so rounding errors do not grow
  // along the track.
  for (int i = 1; i <= steps; ++i) recorder.Step(file, ++frame, at(startX + speed * 0.02 * i));
  return file.bytes();
}

TEST(RideCheckTest, AcceptsConsistentTracksAndNamesEachDisagreement) {
  // 10 u/s for 12 s: 120 units, 180 m.
  const auto track = Track(10, 12);
  struct Case {
    const char* what;
    std::vector<uint8_t> ghost;
    ReportedRide ride;
    bool agrees;
    const char* reason;
  };
  std::vector<uint8_t> teleport = track;
  teleport.insert(teleport.end(), {0, 100, 0, 0});  // a move in no frames
  std::vector<uint8_t> tooFast = Track(10, 1);
  // The move of 127 hundredths is 1.27 units, and 1.27 / 0.02 s gives the 63.5. The track before
  // it is an ordinary one, so this last sample alone has to cause the refusal.
  tooFast.insert(tooFast.end(), {1, 127, 0, 0});  // 63.5 u/s for one step
  std::vector<uint8_t> cut = track;
  // One byte less leaves the last sample incomplete. The check has to report that instead of
  // reading past the end.
  cut.pop_back();
  // On forest01 one unit is 240 / 160 = 1.5 m. A claim of 230 m would need about 153 units, but
  // the track ends at 120. A claim of 30 s is longer than the 12.2 s recorded, which are 0.2 s of
  // rest and 12 s of driving.
  const std::vector<Case> cases = {
      {"the ride as driven", track, {180, 12.0, false}, true, ""},
      {"a little slower than the track", track, {179, 12.4, false}, true, ""},
      {"farther than the track went", track, {230, 12.0, false}, false, "reaches"},
      {"faster than the track", track, {180, 8.0, false}, false, "took longer"},
      {"longer than the whole track", track, {180, 30.0, false}, false, "shorter than"},
      {"a jump", teleport, {180, 12.0, false}, false, "no time"},
      {"faster than any vehicle", tooFast, {15, 1.0, false}, false, "faster than any vehicle"},
      {"starting elsewhere", Track(10, 12, 10, 50), {240, 12.0, true}, false, "start"},
      {"cut inside a sample", cut, {180, 12.0, false}, false, "inside a sample"},
      {"not a ghost", {'P', 'N', 'G', 1, 2, 3}, {180, 12.0, false}, false, "not a ghost"},
      {"a header cut short", {'G', 'H', 'O', 2, 5, 'r'}, {180, 12.0, false}, false, "unreadable"},
  };
  for (const auto& c : cases) {
    // CheckGhost returns nothing when the track fits the ride, else the reason as text, so an
    // empty verdict means agreement.
    auto verdict = CheckGhost(c.ghost, c.ride, Forest01());
    EXPECT_EQ(!verdict, c.agrees) << c.what << ": " << verdict.value_or("agrees");
    if (verdict) {
      EXPECT_NE(verdict->find(c.reason), std::string::npos) << c.what << ": " << *verdict;
    }
  }
}

// A file that cannot be opened gives an empty vector and no error, which is why the caller asserts
// that the ghost is not empty.
std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(Fixture(name), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RideCheckTest, GhostsRecordedByTheGameAgreeWithTheirRidesAndNotWithDoctoredOnes) {
  // Recorded by the game's autopilot on forest03 (finish and crash), with the
  // results the game reported for them.
  const Catalog catalog = Catalog::Load(CRAGWAY_SOURCE_ASSETS_FOR_TESTS);
  const LevelGeometry& level = catalog.geometry.at("forest03");
  // The finished ride below also reports 322 m, so a scene whose length has changed shows up here
  // with a clearer message than a refused ghost would give.
  EXPECT_EQ(level.length, 322);
  struct Case {
    const char* ghost;
    ReportedRide ride;
    bool agrees;
  };
  // Each recording appears twice, once with its own result and once with a single number changed:
  // 21.1 s to 16.0 s, and 41 m to 120 m. The changed number alone can then explain the refusal.
  const std::vector<Case> cases = {
      {"sprinter-forest03.ghost", {322, 21.1, true}, true},
      {"prototype-forest03.ghost", {41, 3.59, false}, true},
      {"sprinter-forest03.ghost", {322, 16.0, true}, false},   // faster than driven
      {"prototype-forest03.ghost", {120, 3.59, false}, false},  // farther than driven
  };
  for (const auto& c : cases) {
    const auto ghost = ReadFixture(c.ghost);
    ASSERT_FALSE(ghost.empty()) << c.ghost;
    auto verdict = CheckGhost(ghost, c.ride, level);
    EXPECT_EQ(!verdict, c.agrees) << c.ghost << " " << c.ride.distance << " m: " << verdict.value_or("agrees");
  }
}

// ---- avatars ----

TEST(AvatarTest, DrawsAPngOfTheInitialsOnTheNicksColour) {
  EXPECT_EQ(AvatarInitials("road runner"), "RR");
  EXPECT_EQ(AvatarInitials("ada"), "A");
  // The accented letter takes two bytes in UTF-8 but must give a single question mark, so the
  // initials go by characters and not by bytes.
  EXPECT_EQ(AvatarInitials("\xc3\xa9mile zola"), "?Z");
  EXPECT_EQ(AvatarInitials(""), "?");
  EXPECT_EQ(AvatarColour("ada"), AvatarColour("ada"));
  EXPECT_NE(AvatarColour("ada"), AvatarColour("bob"));

  const auto png = DrawAvatar("road runner");
  png_image image{};
  // libpng wants a zeroed image with the version set before the read begins. The format has to be
  // chosen before PNG_IMAGE_SIZE, which computes the buffer from it and the size in the header: 64
  // x 64 pixels of 3 bytes are 12288 bytes.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 64u);
  const auto colour = AvatarColour("road runner");
  // AvatarColour gives fractions from 0 to 1 while the pixels are bytes. Rounding to a byte shifts
  // a value by up to about 0.002, well within the tolerance.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(pixels[k] / 255.0, colour[k], 0.01);  // a corner: background
  size_t white = 0;
  for (size_t i = 0; i < pixels.size(); i += 3) white += pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255;
  EXPECT_GT(white, 200u);  // the letters
}

// ---- the calls ----

json DeviceKeys(const Identity& who) {
  return json{{"player", who.profile}, {"playerUuid", who.profile}, {"version", who.version},
              {"platform", who.platform}, {"deviceModel", "Test Machine"}, {"osVersion", "Linux 6.1"}};
}

// Builds an unfinished ride on forest01 that the service accepts, with progress matched to the
// distance: 180 m of 240 m is 0.75. The caller chooses the uuid, because the ghost's address and a
// repeated report refer to the ride by it.
json RideBody(const Identity& who, const std::string& uuid, int distance, double time,
              const std::string& scope = "global") {
  json body{{"uuid", uuid},           {"world", "forest"}, {"level", "forest01"},  {"vehicle", "rover"},
            {"upgrades", {1, 0, 2, 0}}, {"reason", "crash"}, {"progress", distance / 240.0},
            {"completed", false},     {"distance", distance}, {"time", time},       {"coins", 40},
            {"timestamp", 1766700000}, {"leaderboardScope", scope}};
  body.update(DeviceKeys(who));
  return body;
}

// Runs its tests once per storage engine, named by the parameter. The database and the limits are
// members so that a test can open a second service on the same setting, or change the limits and
// set up again.
class RideServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      CRAGWAY_REQUIRE_POSTGRES(url);
      database = *url;
    }
    // The limits are read through the fixture when the options are filled in, so a test has to
    // change them before the service is made.
    service = std::make_unique<RunningService>(database, false, 256, [this](ServiceOptions& o) {
      o.rides.limits.ridePerProfile = rideLimit;
      o.rides.limits.boardPerProfile = boardLimit;
    });
  }

  std::string Start(const Identity& who) {
    json body{{"tzOffset", 0}, {"language", "en"}};
    body.update(DeviceKeys(who));
    Reply r = service->Call("start", body, who);
    // ASSERT cannot be used in a function that returns a value, so a failed start is recorded here
    // and the test goes on.
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return std::to_string(r.body["profile"]["playerId"].get<int64_t>());
  }

  Reply Board(const Identity& who, const std::string& scope) {
    return service->Call("leaderboards/forest01/" + scope, DeviceKeys(who), who);
  }

  std::string database;
  // The first number is the burst and the second the refill per minute: 100 calls at once, then
  // ten a second. That is more than the tests that keep these values need.
  RateLimit rideLimit{100, 600};
  RateLimit boardLimit{100, 600};
  std::unique_ptr<RunningService> service;
};

TEST_P(RideServiceTest, RanksRidesAsksForTheBestGhostAndServesIt) {
  Identity fast = NewIdentity(), slow = NewIdentity();
  Start(fast);
  Start(slow);
  const std::string fastRide = NewGuidText(), slowRide = NewGuidText();

  // The first ride of a player is its best: the service wants its ghost.
  Reply a = service->Call("ride", RideBody(slow, slowRide, 150, 11.0), slow);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["upload"], true);
  EXPECT_EQ(a.body["leaderboard"]["rank"], json::parse(R"({"rank": 1, "flag": true})"));
  EXPECT_FALSE(a.body["leaderboard"].contains("ghost"));  // no ghost stored anywhere yet

  // Distance decides before time: 180 m in 12 s ranks above 150 m in 11 s, although the other ride
  // was quicker.
  Reply b = service->Call("ride", RideBody(fast, fastRide, 180, 12.0), fast);
  ASSERT_EQ(b.status, 200) << b.body.dump();
  EXPECT_EQ(b.body["upload"], true);
  const json& board = b.body["leaderboard"];
  EXPECT_EQ(board["level"], "forest01");
  EXPECT_EQ(board["scope"], "global");
  ASSERT_EQ(board["rows"].size(), 2u) << board.dump();
  EXPECT_EQ(board["rows"][0]["distance"], 180);
  EXPECT_EQ(board["rows"][0]["highlighted"], true);
  EXPECT_EQ(board["rows"][1]["distance"], 150);
  EXPECT_EQ(board["rows"][1]["highlighted"], false);
  EXPECT_EQ(board["rows"][1]["rank"], 2);
  EXPECT_EQ(board["rows"][1]["finished"], false);
  EXPECT_EQ(board["rows"][1]["vehicle"], "rover");
  ASSERT_EQ(board["rows"][1]["avatarBackground"].size(), 3u);

  // The ghost goes up once; a second upload and one for another's ride are refused.
  const auto ghost = Track(10, 12);
  // The 12 s at 10 units per second cover 180 m, just what the fast ride reported, so the ghost
  // passes the check and is served afterwards. To the other player the ride looks absent (404),
  // while the owner's second upload is a conflict (409).
  const std::string bytes(ghost.begin(), ghost.end());
  EXPECT_EQ(service->CallRaw("ride/" + fastRide + "/ghost", bytes, "application/binary", slow).status, 404);
  EXPECT_EQ(service->CallRaw("ride/" + fastRide + "/ghost", bytes, "application/binary", fast).status, 200);
  EXPECT_EQ(service->CallRaw("ride/" + fastRide + "/ghost", bytes, "application/binary", fast).status, 409);

  // The slower player now races the faster one's ghost, and can download it.
  Reply s = Board(slow, "global");
  ASSERT_EQ(s.status, 200) << s.body.dump();
  EXPECT_EQ(s.body["rank"]["rank"], 2);
  EXPECT_EQ(s.body["rows"][1]["highlighted"], true);
  const json& g = s.body["ghost"];
  EXPECT_EQ(g["ride"], fastRide);
  EXPECT_EQ(g["distance"], 180);
  EXPECT_FALSE(g.contains("personalBest"));
  ASSERT_TRUE(g.contains("avatarBackground"));
  const std::string base = "https://127.0.0.1:" + std::to_string(service->port());
  // The address is absolute but Get takes a path, so the base is cut off. The ASSERT first proves
  // that the address begins with that base.
  ASSERT_EQ(g["url"], base + "/api/simple/ride/" + fastRide + "/ghost");
  Reply download = service->Get(g["url"].get<std::string>().substr(base.size()));
  ASSERT_EQ(download.status, 200);
  EXPECT_EQ(download.raw, bytes);
  // Each row names its ride's ghost when one is kept, so any row can be raced.
  EXPECT_EQ(s.body["rows"][0]["ghost"]["ride"], fastRide);
  EXPECT_EQ(s.body["rows"][0]["ghost"]["url"], g["url"]);
  EXPECT_FALSE(s.body["rows"][1].contains("ghost")) << "the slower ride has no ghost";
  Reply avatar = service->Get(g["avatarUrl"].get<std::string>().substr(base.size()));
  ASSERT_EQ(avatar.status, 200);
  EXPECT_EQ(avatar.contentType, "image/png");
  // A PNG file starts with one non-text byte followed by the letters PNG, so the comparison skips
  // the first byte.
  EXPECT_EQ(avatar.raw.substr(1, 3), "PNG");

  // The faster player's own best is its ghost.
  Reply f = Board(fast, "friends");
  ASSERT_EQ(f.status, 200);
  ASSERT_EQ(f.body["rows"].size(), 1u);  // no friends linked yet: the player alone
  // Nobody stands above the player on this board, so the own ghost is offered and marked. The
  // slower player's answer above lacks the mark because its ghost belongs to someone else.
  EXPECT_EQ(f.body["ghost"]["personalBest"], true);

  // A worse ride changes nothing and needs no ghost; a repeated one answers the same.
  Reply worse = service->Call("ride", RideBody(fast, NewGuidText(), 100, 9.0), fast);
  ASSERT_EQ(worse.status, 200);
  EXPECT_EQ(worse.body["upload"], false);
  EXPECT_EQ(worse.body["leaderboard"]["rank"]["rank"], 1);
  Reply again = service->Call("ride", RideBody(slow, slowRide, 150, 11.0), slow);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["upload"], true);  // its ghost never came
  // The uuid already belongs to the slower player's ride. The same numbers sent by another player
  // are therefore a conflict, not a repetition.
  EXPECT_EQ(service->Call("ride", RideBody(fast, slowRide, 150, 11.0), fast).status, 409);

  // Ranks survive a restart (the index is filled from the database).
  service->Restart();
  Reply after = Board(slow, "global");
  ASSERT_EQ(after.status, 200);
  EXPECT_EQ(after.body["rank"]["rank"], 2);
  EXPECT_EQ(after.body["ghost"]["ride"], fastRide);
}

TEST_P(RideServiceTest, RefusesImpossibleRidesAndHidesThoseTheirGhostsContradict) {
  Identity honest = NewIdentity(), cheat = NewIdentity();
  Start(honest);
  Start(cheat);
  struct Refusal {
    const char* what;
    json change;
    int status;
  };
  // Each change is laid over an acceptable body, so it alone causes the refusal. The first two lie
  // one above the limits of forest01: 241 against 240 m and 1501 against 1500 coins.
  const std::vector<Refusal> refusals = {
      {"beyond the level's length", {{"distance", 241}}, 400},
      {"more coins than the level holds", {{"coins", 1501}}, 400},
      {"an unknown level", {{"level", "nowhere01"}}, 404},
      {"an unknown end reason", {{"reason", "teleport"}}, 400},
      {"an unknown scope", {{"leaderboardScope", "world"}}, 400},
      {"three upgrades", {{"upgrades", {1, 2, 3}}}, 400},
      {"a negative time", {{"time", -1}}, 400},
  };
  for (const auto& r : refusals) {
    // A fresh uuid per case keeps a refusal from coming out of a ride reported before.
    json body = RideBody(cheat, NewGuidText(), 100, 10.0);
    body.update(r.change);
    EXPECT_EQ(service->Call("ride", body, cheat).status, r.status) << r.what;
  }

  {
    // A level of the catalog without a scene cannot be ridden: the shipped
    // assets with glacier01's scene left out.
    namespace fs = std::filesystem;
    const fs::path source(CRAGWAY_SOURCE_ASSETS_FOR_TESTS), assets = fs::path(MakeTempDir("assets")) / "assets";
    // The scenes directory is a real one, so a single file can be left out of it. Everything else
    // is linked to the source assets and not copied.
    fs::create_directories(assets / "scenes");
    for (const char* dir : {"catalog", "templates"}) fs::create_directory_symlink(source / dir, assets / dir);
    for (const auto& scene : fs::directory_iterator(source / "scenes"))
      if (scene.path().filename() != "glacier01.json") fs::create_symlink(scene.path(), assets / "scenes" / scene.path().filename());
    RunningService partial(database, false, 256, [&](ServiceOptions& o) { o.assetsDir = assets.string(); });
    json start{{"tzOffset", 0}, {"language", "en"}};
    start.update(DeviceKeys(cheat));
    ASSERT_EQ(partial.Call("start", start, cheat).status, 200);
    json body = RideBody(cheat, NewGuidText(), 100, 10.0);
    body["level"] = "glacier01";
    EXPECT_EQ(partial.Call("ride", body, cheat).status, 404) << "a level without a scene";
    // This accepted ride is on glacier02, so it cannot appear on the forest01 boards compared
    // below, even when both services use one database.
    body["level"] = "glacier02";
    EXPECT_EQ(partial.Call("ride", body, cheat).status, 200) << "its neighbour has one";
    // remove_all deletes links without following them, so the source assets stay untouched.
    fs::remove_all(assets.parent_path());
  }

  ASSERT_EQ(service->Call("ride", RideBody(honest, NewGuidText(), 150, 11.0), honest).status, 200);
  const std::string earlier = NewGuidText(), doctored = NewGuidText();
  ASSERT_EQ(service->Call("ride", RideBody(cheat, earlier, 60, 5.0), cheat).status, 200);
  // Until a ghost arrives, the claim counts as reported: 230 m stands above the honest 150 m. That
  // puts the doctored ride on the board first, so the check has something to take away.
  Reply claimed = service->Call("ride", RideBody(cheat, doctored, 230, 12.0), cheat);
  ASSERT_EQ(claimed.status, 200);
  EXPECT_EQ(claimed.body["upload"], true);
  EXPECT_EQ(claimed.body["leaderboard"]["rank"]["rank"], 1);
  // Its ghost shows 180 m: kept, but out of the leaderboards; the earlier ride counts again.
  const auto ghost = Track(10, 12);
  // The upload is answered with 200 even though the track contradicts the ride. The refusal shows
  // in the board, in the 404 for the ghost and in the stored status.
  ASSERT_EQ(service->CallRaw("ride/" + doctored + "/ghost", std::string(ghost.begin(), ghost.end()),
                             "application/binary", cheat)
                .status,
            200);
  Reply board = Board(honest, "global");
  ASSERT_EQ(board.status, 200);
  ASSERT_EQ(board.body["rows"].size(), 2u) << board.body.dump();
  EXPECT_EQ(board.body["rows"][0]["distance"], 150);
  EXPECT_EQ(board.body["rows"][1]["distance"], 60);
  EXPECT_EQ(service->Get("/api/simple/ride/" + doctored + "/ghost").status, 404);
  // The restart fills the index from the database again. The refusal must have been stored, and
  // the loading must pass over that ride and pick the 60 m one.
  service->Restart();
  EXPECT_EQ(Board(honest, "global").body["rows"][1]["distance"], 60);
  auto stored = service->storage().FindRide(doctored);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, RideStatus::Refused);
}

TEST_P(RideServiceTest, LimitsRidesAndLeaderboardLoadsPerProfileWithRetryAfter) {
  // The limits reach a service when it is made, so the running one is dropped and SetUp is called
  // again by hand after the change.
  service.reset();
  rideLimit = {3, 6};  // three at once, then one every ten seconds
  boardLimit = {2, 60};
  SetUp();
  Identity who = NewIdentity();
  Start(who);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(service->Call("ride", RideBody(who, NewGuidText(), 10 + i, 5.0), who).status, 200);
  Reply limited = service->Call("ride", RideBody(who, NewGuidText(), 20, 5.0), who);
  EXPECT_EQ(limited.status, 429);
  ASSERT_FALSE(limited.retryAfter.empty());
  // The bucket gains one ride in ten seconds, and part of that time may have passed during the
  // calls before. The wait is thus between 1 and 10 s and not a fixed number.
  EXPECT_GE(std::stoi(limited.retryAfter), 1);
  EXPECT_LE(std::stoi(limited.retryAfter), 10);
  // Leaderboard loads have buckets of their own.
  EXPECT_EQ(Board(who, "global").status, 200);
  EXPECT_EQ(Board(who, "country").status, 200);
  Reply board = Board(who, "friends");
  EXPECT_EQ(board.status, 429);
  // At 60 a minute the next load is at most one second away, and the answer gives whole seconds,
  // so it is 1 here.
  EXPECT_EQ(board.retryAfter, "1");
  // Another player is not held up.
  Identity other = NewIdentity();
  Start(other);
  EXPECT_EQ(service->Call("ride", RideBody(other, NewGuidText(), 20, 5.0), other).status, 200);
  EXPECT_EQ(Board(other, "global").status, 200);
}

TEST_P(RideServiceTest, ExportsAndDeletesOnePlayerWithRanksUpdatedAtOnce) {
  Identity leaver = NewIdentity(), stayer = NewIdentity();
  Start(leaver);
  Start(stayer);
  const std::string ride = NewGuidText();
  ASSERT_EQ(service->Call("ride", RideBody(leaver, ride, 200, 12.0), leaver).status, 200);
  // The 14 s drive covers 140 units, or 210 m, enough for the 200 m reported. The shorter track
  // used elsewhere would end at 180 m.
  const auto ghost = Track(10, 14);
  ASSERT_EQ(service->CallRaw("ride/" + ride + "/ghost", std::string(ghost.begin(), ghost.end()),
                             "application/binary", leaver)
                .status,
            200);
  ASSERT_EQ(service->Call("ride", RideBody(stayer, NewGuidText(), 100, 9.0), stayer).status, 200);
  EXPECT_EQ(Board(stayer, "global").body["rank"]["rank"], 2);

  auto exported = service->service().ExportPlayer(leaver.profile);
  ASSERT_TRUE(exported);
  EXPECT_EQ((*exported)["profile"]["uuid"], leaver.profile);
  ASSERT_EQ((*exported)["rides"].size(), 1u);
  EXPECT_EQ((*exported)["rides"][0]["uuid"], ride);
  EXPECT_EQ((*exported)["rides"][0]["check"], "checked");
  EXPECT_TRUE((*exported)["rides"][0].contains("ghost"));
  EXPECT_EQ(exported->dump().find(leaver.device), std::string::npos);  // the device secret stays out

  ASSERT_TRUE(service->service().DeletePlayer(leaver.profile));
  // Deleting or exporting a player who is gone is no error: the first answers false, the second
  // returns nothing.
  EXPECT_FALSE(service->service().DeletePlayer(leaver.profile));
  EXPECT_FALSE(service->service().ExportPlayer(leaver.profile));
  // There is no restart in between, so the deletion itself must have taken the ride out of the
  // running index: the other player moves from rank 2 to 1.
  Reply board = Board(stayer, "global");
  EXPECT_EQ(board.body["rank"]["rank"], 1);
  EXPECT_EQ(board.body["rows"].size(), 1u);
  EXPECT_EQ(service->Get("/api/simple/ride/" + ride + "/ghost").status, 404);
  EXPECT_FALSE(service->storage().FindRide(ride));
}

// Several service processes on one PostgreSQL database: each one's ranks
// follow the others' writes (announced through the database), so any of
// them answers the same leaderboard.
TEST(RankSharing, ServicesOnOnePostgresDatabaseFollowEachOthersRides) {
  CRAGWAY_REQUIRE_POSTGRES(url);
  RunningService a(*url), b(*url);
  // The lambda returns nothing, so ASSERT may be used in it. It leaves only the lambda, which is
  // why the callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
  auto start = [](RunningService& s, const Identity& who) {
    json body{{"tzOffset", 0}, {"language", "en"}};
    body.update(DeviceKeys(who));
    ASSERT_EQ(s.Call("start", body, who).status, 200);
  };
  auto board = [](RunningService& s, const Identity& who) {
    return s.Call("leaderboards/forest01/global", DeviceKeys(who), who).body;
  };
  // Bounded: the other process applies a change within moments.
  auto eventually = [](const std::function<bool()>& holds) {
    // The waits add up to 250 x 20 ms = 5 s, besides the time of the calls. The condition is tried
    // once more after the last wait, so a change in that final interval still counts.
    for (int i = 0; i < 250; ++i) {
      if (holds()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return holds();
  };
  Identity first = NewIdentity(), second = NewIdentity();
  ASSERT_NO_FATAL_FAILURE(start(a, first));
  ASSERT_NO_FATAL_FAILURE(start(b, second));
  const std::string firstRide = NewGuidText();
  ASSERT_EQ(a.Call("ride", RideBody(first, firstRide, 200, 12.0), first).status, 200);
  EXPECT_TRUE(eventually([&] { return board(b, second)["rows"].size() == 1; })) << board(b, second).dump();

  ASSERT_EQ(b.Call("ride", RideBody(second, NewGuidText(), 100, 9.0), second).status, 200);
  EXPECT_TRUE(eventually([&] { return board(a, first)["rows"].size() == 2; })) << board(a, first).dump();
  // The second player's ride came in through b, yet a ranks it: 100 m behind 200 m.
  EXPECT_EQ(board(a, second)["rank"]["rank"], 2);

  // A ghost stored through one process is the other's ghost to race.
  const auto ghost = Track(10, 14);
  ASSERT_EQ(a.CallRaw("ride/" + firstRide + "/ghost", std::string(ghost.begin(), ghost.end()), "application/binary",
                      first)
                .status,
            200);
  EXPECT_TRUE(eventually([&] {
    json g = board(b, second)["ghost"];
    // As long as the answer has no ghost, operator[] yields a null value. The is_object() test
    // then keeps the poll waiting instead of looking for a ride in it.
    return g.is_object() && g["ride"] == firstRide;
  })) << board(b, second).dump();

  // A player deleted through one process leaves the other's ranks at once.
  ASSERT_TRUE(a.service().DeletePlayer(first.profile));
  EXPECT_TRUE(eventually([&] { return board(b, second)["rows"].size() == 1; })) << board(b, second).dump();
  EXPECT_EQ(board(b, second)["rank"]["rank"], 1);

  // Listening connections cut (a database restart, a dropped link): what is
  // announced meanwhile is lost, and the reload after reconnecting mends it.
  PGconn* admin = PQconnectdb(url->c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
  // pg_stat_activity shows the latest statement of a connection, so this finds those that have
  // sent nothing since their LISTEN. One per service makes the 2 rows expected below. The view
  // spans the whole server, so any other service listening there would be cut and counted too.
  PGresult* cut = PQexec(admin,
                         "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                         "WHERE query = 'LISTEN cragway_ranks' AND pid <> pg_backend_pid()");
  EXPECT_EQ(PQresultStatus(cut), PGRES_TUPLES_OK);
  EXPECT_EQ(PQntuples(cut), 2);
  PQclear(cut);
  PQfinish(admin);
  Identity third = NewIdentity();
  ASSERT_NO_FATAL_FAILURE(start(a, third));
  // The ride is sent right after the cut, when b may not be listening yet. It may reach b by
  // announcement or by the reload, and the poll accepts either. The first player is deleted, so
  // the two rows are the third player's 150 m and the second's 100 m.
  ASSERT_EQ(a.Call("ride", RideBody(third, NewGuidText(), 150, 10.0), third).status, 200);
  EXPECT_TRUE(eventually([&] { return board(b, second)["rows"].size() == 2; })) << board(b, second).dump();
}

// The parameter becomes the end of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Engines, RideServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace cragway::server::test
