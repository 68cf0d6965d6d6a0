// Rides, leaderboards, pictures and downloads of the online client against
// scripted answers of a local HTTPS service: what a ride sends and when its
// ghost goes up, the leaderboard cache and its announcements, how answers
// are read (and refused), the ghost handed to the ghost storage, the
// picture cache and the file downloads.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/GameManager.h"
#include "core/NewGuid.h"
#include "core/PlayerPrefsHelper.h"
#include "core/Utility.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "ghosts/GhostManager.h"
#include "tests/online/OnlineTestSupport.h"

namespace cragway::test {
namespace {

using Status = Leaderboard::Status;

// A row as the service sends it, complete enough to be accepted; tests then add or erase single
// keys. The time follows the rank (rank 2 gives 42.5), and the background is three numbers without
// an alpha.
json Row(int rank, const std::string& nick, bool highlighted = false) {
  return json{{"rank", rank},           {"nick", nick},           {"distance", 300},
              {"time", 40.5 + rank},    {"highlighted", highlighted}, {"avatarUrl", "https://x/a.png"},
              {"avatarBackground", {0.25, 0.5, 1.0}}};
}

// With no rows given the answer still carries an empty array. That matters: an empty array is a
// valid board, while an answer lacking the key is refused.
json Board(const std::string& level, const std::string& scope, json rows = json::array()) {
  return json{{"level", level}, {"scope", scope}, {"rows", std::move(rows)}};
}

// Lists plain file names directly inside the directory, in no set order. The error code makes a
// directory that can't be opened give an empty list instead of an exception.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  return out;
}

class LeaderboardTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // Cleared before the client is made, so that a scope left in the preferences can't decide
    // which board a ride marks as Loading. With nothing stored the preferred scope is friends.
    engine::PlayerPrefs::DeleteAll();
    client_ = MakeClient();
    // Each announcement also notes how many rides the service has received at that moment. This is
    // how a test can tell that boards were announced before the ride went out.
    client_->leaderboardStatusChanged.AddListener([this](const Leaderboard& b) {
      announced.push_back({b.scope, b.status, service().count("/ride")});
    });
  }

  // Loads a board through the cache until the client has applied the answer.
  Leaderboard Load(const std::string& level, const std::string& scope, const json& answer) {
    // The answer is scripted before the board is asked for, because asking is what starts the
    // request.
    service().Script("/leaderboards/" + level + "/" + scope, answer);
    client_->GetLeaderboard(level, scope);
    // Waits for any state but Loading, so a refused answer ends the wait as well. A timeout isn't
    // reported here: the returned copy then still says Loading, and the caller has to check it.
    Until([&] { return client_->leaderboards[Leaderboard::Key(level, scope)].status != Status::Loading; });
    return client_->leaderboards[Leaderboard::Key(level, scope)];
  }

  // A finished ride with a fresh GUID per call, so the ghost address built from it differs between
  // rides even when one test sends several.
  RideUpload Ride(const std::string& level = "forest01") {
    RideUpload r;
    r.ride = NewGuid();
    r.world = "forest";
    r.level = level;
    r.vehicle = "rover";
    r.upgradeLevels = {2, 1, 3, 1};
    r.reason = "finish";
    // 41.25 is exact in binary, so the time survives the way from float through JSON to double and
    // can be compared without a tolerance.
    r.score = PlayerData::Score(1.0f, true, 312, 41.25f);
    r.coins = 250;
    return r;
  }

  // A snapshot of one status change. The ride count is taken when the announcement arrives;
  // reading it later would say nothing about the order.
  struct Announcement {
    std::string scope;
    Status status;
    size_t ridesSent;
  };
  // In order of arrival. Loading a board announces too, so tests clear this after their
  // preparation and before the step they examine.
  std::vector<Announcement> announced;
  ServerManager* client_ = nullptr;
};

// Fills the cache with four boards, sends one ride and checks two moments: the state right after
// SendRide returns, and the state once the answer has been applied.
TEST_F(LeaderboardTest, ARideMarksTheLevelsBoardsAndItsAnswerReplacesThePreferredOne) {
  for (const char* scope : {"friends", "country", "global"})
    ASSERT_EQ(Load("forest01", scope, Board("forest01", scope, json::array({Row(1, "a")}))).status, Status::Ready);
  // The control: a board of a level that isn't ridden, which must come through the ride untouched.
  Load("forest02", "global", Board("forest02", "global", json::array({Row(1, "b")})));
  // The stored scope decides which board waits for the ride's answer (Loading) and which are
  // merely dropped (Empty). It is also sent in the ride body.
  engine::PlayerPrefs::SetString(PlayerPrefsKeys::LeaderboardScope, "country");
  announced.clear();
  service().Script("/ride", json{{"leaderboard", Board("forest01", "country", json::array({Row(1, "me", true)}))},
                                 {"upload", false}});

  // An empty ghost callback is enough here, since the scripted answer says not to upload and the
  // callback is then not called.
  ServerManager::SendRide(Ride(), {});
  // Three announcements, all before the ride is sent: country Loading, the
  // other two Empty, rows dropped; the other level's board stays.
  ASSERT_EQ(announced.size(), 3u);
  for (const Announcement& a : announced) {
    // Zero proves the order: had the ride gone out first, the listener would have counted one.
    EXPECT_EQ(a.ridesSent, 0u);
    EXPECT_EQ(a.status, a.scope == "country" ? Status::Loading : Status::Empty) << a.scope;
  }
  EXPECT_FALSE(client_->leaderboards["forest01-friends"].rows.has_value());
  EXPECT_EQ(client_->leaderboards["forest02-global"].status, Status::Ready);

  ASSERT_TRUE(Until([&] { return client_->leaderboards["forest01-country"].status == Status::Ready; }));
  const Leaderboard& country = client_->leaderboards["forest01-country"];
  ASSERT_TRUE(country.rows && country.rows->size() == 1);
  EXPECT_TRUE((*country.rows)[0].highlighted);
  EXPECT_EQ(announced.back().scope, "country");
  EXPECT_EQ(ServerManager::RideCallsInFlight(), 0);

  // The ride body as the service reads it.
  json body = service().lastBody("/ride");
  EXPECT_EQ(body["level"], "forest01");
  EXPECT_EQ(body["world"], "forest");
  EXPECT_EQ(body["vehicle"], "rover");
  EXPECT_EQ(body["upgrades"], json::array({2, 1, 3, 1}));
  EXPECT_EQ(body["reason"], "finish");
  EXPECT_EQ(body["distance"], 312);
  EXPECT_EQ(body["completed"], true);
  EXPECT_DOUBLE_EQ(body["time"].get<double>(), 41.25);
  EXPECT_EQ(body["coins"], 250);
  EXPECT_EQ(body["leaderboardScope"], "country");
  EXPECT_TRUE(body["timestamp"].is_number_integer());
  EXPECT_EQ(body["player"], GameManager::playerUuid().ToString());
  EXPECT_TRUE(Guid::Parse(body["uuid"].get<std::string>()).has_value());

  // Empty boards are loaded again when asked for.
  EXPECT_EQ(client_->GetLeaderboard("forest01", "global").status, Status::Loading);
  // The answer scripted for this board at the top of the test is still in place, so the reload
  // gets it again.
  EXPECT_TRUE(Until([&] { return client_->leaderboards["forest01-global"].status == Status::Ready; }));
}

// The service decides with "upload" whether the ghost is wanted, and only then is the callback
// asked for bytes. An empty result from the callback ends the exchange without a second request.
TEST_F(LeaderboardTest, TheGhostGoesUpOnlyWhenAskedForAndWhenThereAreBytes) {
  struct Case {
    const char* name;
    bool upload;
    bool hasBytes;
    bool callbackCalled, sent;
  };
  for (Case c : {Case{"upload false", false, true, false, false}, Case{"upload true, no bytes", true, false, true, false},
                 Case{"upload true with bytes", true, true, true, true}}) {
    SCOPED_TRACE(c.name);
    const size_t before = service().received().size();
    RideUpload ride = Ride();
    // The ghost's address contains the ride's GUID, so the count for this path can't include
    // ghosts of the earlier cases.
    const std::string ghostPath = "/ride/" + ride.ride.ToString() + "/ghost";
    service().Script("/ride", json{{"leaderboard", Board("forest01", "friends")}, {"upload", c.upload}});
    bool called = false;
    // Holds a zero and a 255 on purpose: a body treated as text would stop after four of the eight
    // bytes, and the comparison below would fail.
    const std::vector<uint8_t> bytes{'G', 'H', 'O', 2, 0, 255, 0, 7};
    ServerManager::SendRide(ride, [&]() -> std::optional<std::vector<uint8_t>> {
      called = true;
      if (!c.hasBytes) return std::nullopt;
      return bytes;
    });
    EXPECT_EQ(ServerManager::RideCallsInFlight(), 1);
    // The ride stays in flight until its ghost upload is over too, so the request counts below are
    // final.
    ASSERT_TRUE(Until([] { return ServerManager::RideCallsInFlight() == 0; }));
    EXPECT_EQ(called, c.callbackCalled);
    EXPECT_EQ(service().count(ghostPath), c.sent ? 1u : 0u);
    // Counts every request since the case began: one for the ride, and one more only when a ghost
    // was sent. A stray call to any other address would show here.
    EXPECT_EQ(service().received().size() - before, c.sent ? 2u : 1u);
    if (c.sent) {
      TestRequest g = service().last(ghostPath);
      EXPECT_EQ(g.method, "POST");
      EXPECT_EQ(g.header("Content-Type"), "application/binary");
      EXPECT_EQ(g.body, std::string(bytes.begin(), bytes.end()));
      EXPECT_EQ(g.header("CW-Profile-UUID"), GameManager::playerUuid().ToString());
    }
  }
}

// No scope is stored, so the ride marks the friends board as Loading. The failed ride brings no
// board to replace it, and only the passing of time lets it be loaded again.
TEST_F(LeaderboardTest, AFailedRideSendsNoGhostAndItsLoadingBoardIsReloadedAfterThirtySeconds) {
  // Static so that the clock function can read it without a capture. Raising it moves the client's
  // time forward without waiting.
  static int64_t now = 1'800'000'000;
  DateTimeExtenstions::SetClock([] { return now; });
  Load("forest01", "friends", Board("forest01", "friends", json::array({Row(1, "a")})));
  service().Script("/ride", 503, "{}");
  bool asked = false;
  ServerManager::SendRide(Ride(), [&]() -> std::optional<std::vector<uint8_t>> {
    asked = true;
    return std::vector<uint8_t>{1};
  });
  ASSERT_TRUE(Until([] { return ServerManager::RideCallsInFlight() == 0; }));
  EXPECT_FALSE(asked);
  // The one request is the load that prepared the test; the failed ride started none.
  EXPECT_EQ(service().count("/leaderboards/forest01/friends"), 1u);
  // Left Loading: asked for at once it stays so, without a load.
  now += ServerManager::kStaleLoadingSeconds - 1;
  EXPECT_EQ(client_->GetLeaderboard("forest01", "friends").status, Status::Loading);
  // The condition is never true, so this simply runs for 0.2 seconds, long enough for an unwanted
  // load to reach the service and be counted.
  Until([] { return false; }, 0.2);
  EXPECT_EQ(service().count("/leaderboards/forest01/friends"), 1u);
  // Thirty seconds after the failed ride it is loaded again, once.
  now += 1;
  EXPECT_EQ(client_->GetLeaderboard("forest01", "friends").status, Status::Loading);
  // The first ask has restarted the waiting time, so this one finds a fresh Loading and starts
  // nothing. The total of two loads below depends on that.
  EXPECT_EQ(client_->GetLeaderboard("forest01", "friends").status, Status::Loading);
  ASSERT_TRUE(Until([&] { return client_->leaderboards["forest01-friends"].status == Status::Ready; }));
  EXPECT_EQ(service().count("/leaderboards/forest01/friends"), 2u);
}

// Follows one answer to the places it feeds: the rows to the cache, the rank to the player's
// stored best score, and the ghost to the ghost storage.
TEST_F(LeaderboardTest, GetLeaderboardStartsOneLoadAndAppliesRowsRankAndGhost) {
  // The answer's rank is checked on the stored best score of this level, so there has to be one
  // before the board arrives.
  TextMap<PlayerData::Score> scores;
  scores.insert_or_assign("forest03", PlayerData::Score(1.0f, true, 400, 50.0f));
  GameManager::setBestScores(scores);
  const std::string ghostBytes = std::string("GHO\x02", 4) + std::string(40, '\x11');
  service().Script("/ghosts/7", 200, ghostBytes);
  const Guid ride = NewGuid();
  // The first row leaves out vehicle, finished and avatarUrl to show what absent keys become. Its
  // distance is written as 410.0 and must still be read as the whole number 410.
  json answer = Board("forest03", "global",
                      json::array({json{{"rank", 1}, {"nick", "Ann"}, {"distance", 410.0}, {"time", 38.5},
                                        {"highlighted", false}, {"avatarBackground", {1, 0, 0}}},
                                   Row(2, "me", true)}));
  answer["rows"][1]["vehicle"] = "crystal";
  answer["rows"][1]["finished"] = true;
  answer["rank"] = {{"rank", 2}, {"flag", false}};
  answer["ghost"] = {{"level", "forest03"}, {"ride", ride.ToString()},     {"url", service().base() + "/ghosts/7"},
                     {"distance", 410},     {"time", 38.5},                {"nick", "Ann"},
                     {"id", "17"},          {"avatarBackground", {0, 1, 0}}};
  service().Script("/leaderboards/forest03/global", answer);

  Leaderboard first = client_->GetLeaderboard("forest03", "global");
  Leaderboard second = client_->GetLeaderboard("forest03", "global");
  EXPECT_EQ(first.status, Status::Loading);
  EXPECT_EQ(second.status, Status::Loading);
  // GetLeaderboard returns Loading to its caller but doesn't announce it, so the first
  // announcement can serve below as the sign that the answer was applied.
  EXPECT_TRUE(announced.empty());
  ASSERT_TRUE(Until([&] { return !announced.empty(); }));
  EXPECT_EQ(service().count("/leaderboards/forest03/global"), 1u);
  EXPECT_EQ(service().lastBody("/leaderboards/forest03/global")["player"], GameManager::playerUuid().ToString());

  Leaderboard board = client_->GetLeaderboard("forest03", "global");
  ASSERT_EQ(board.status, Status::Ready);
  ASSERT_TRUE(board.rows && board.rows->size() == 2);
  const Leaderboard::Row& ann = (*board.rows)[0];
  EXPECT_EQ(ann.nick, "Ann");
  EXPECT_EQ(ann.distance, 410);
  EXPECT_FALSE(ann.finished);              // absent: not finished
  EXPECT_FALSE(ann.vehicle.has_value());   // absent: none
  EXPECT_FALSE(ann.avatarUrl.has_value());
  // The service sent three numbers; the alpha is filled in as 1.
  EXPECT_EQ(ann.avatarBackgroundColor, (Color{1, 0, 0, 1}));
  const Leaderboard::Row& me = (*board.rows)[1];
  EXPECT_TRUE(me.highlighted && me.finished);
  EXPECT_EQ(me.vehicle, "crystal");
  EXPECT_EQ(me.avatarUrl, "https://x/a.png");
  EXPECT_EQ(GameManager::GetBestScore("forest03")->Rank, 2);

  // The ghost went to the ghost storage, which fetched it through the client.
  ASSERT_TRUE(Until([] { return GhostManager::GetMetadata("forest03").has_value(); }));
  std::optional<GhostMetadata> meta = GhostManager::GetMetadata("forest03");
  EXPECT_EQ(meta->ride, ride);
  EXPECT_EQ(meta->nick, "Ann");
  EXPECT_FALSE(meta->personalBest);
  EXPECT_EQ(meta->avatarBackgroundColor, (Color{0, 1, 0, 1}));
  const auto stored = engine::files::ReadAll(GhostManager::directory() + "/forest03.ghost");
  EXPECT_EQ(std::string(stored.begin(), stored.end()), ghostBytes);
  // The ghost download is a call to the service: its headers go along.
  EXPECT_EQ(service().last("/ghosts/7").header("CW-Profile-UUID"), GameManager::playerUuid().ToString());
}

// Each case changes one thing in an otherwise acceptable answer, so a failure points to one rule.
// The Ready cases mark the limits of those rules.
TEST_F(LeaderboardTest, AnswersThatBreakTheProtocolLeaveAFailedBoardThatIsLoadedAgain) {
  auto withGhost = [](json ghost) {
    json a = Board("forest01", "global", json::array({Row(1, "a")}));
    a["ghost"] = std::move(ghost);
    return a;
  };
  // Lacks avatarBackground, which is required when the ghost is another player's. The copy below
  // with personalBest set is accepted without it.
  const json ghost{{"level", "forest01"}, {"ride", NewGuid().ToString()}, {"url", "https://x/g"},
                   {"distance", 3},       {"time", 1.5}};
  json noBackground = Board("forest01", "global", json::array({Row(1, "a")}));
  noBackground["rows"][0].erase("avatarBackground");
  json textRank = Board("forest01", "global", json::array({Row(1, "a")}));
  textRank["rows"][0]["rank"] = "1";
  json personal = ghost;
  personal["personalBest"] = true;
  auto rowGhost = [](json g) {
    json a = Board("forest01", "global", json::array({Row(1, "a")}));
    a["rows"][0]["ghost"] = std::move(g);
    return a;
  };
  const std::string rideText = NewGuid().ToString();
  struct Case {
    const char* name;
    int status;
    std::string body;
    Status expected;
  };
  // The 500 case carries a valid board, so the status alone must refuse it. "Another board"
  // answers a request for forest01 with forest02, which is not stored under either name as Ready.
  for (const Case& c : {Case{"status 500", 500, Board("forest01", "global").dump(), Status::Failed},
                        Case{"not an object", 200, "[1]", Status::Failed},
                        Case{"no rows", 200, json{{"level", "forest01"}, {"scope", "global"}}.dump(), Status::Failed},
                        Case{"a row without avatarBackground", 200, noBackground.dump(), Status::Failed},
                        Case{"a rank as text", 200, textRank.dump(), Status::Failed},
                        Case{"another board", 200, Board("forest02", "global").dump(), Status::Failed},
                        Case{"another player's ghost without avatarBackground", 200, withGhost(ghost).dump(),
                             Status::Failed},
                        Case{"the own best without avatarBackground", 200, withGhost(personal).dump(), Status::Ready},
                        Case{"no rows at all is a board", 200, Board("forest01", "global").dump(), Status::Ready},
                        Case{"a row's ghost", 200, rowGhost({{"ride", rideText}, {"url", "https://x/g"}}).dump(),
                             Status::Ready},
                        Case{"a row's ghost without a GUID", 200, rowGhost({{"ride", "7"}, {"url", "https://x/g"}}).dump(),
                             Status::Failed},
                        Case{"a row's ghost without an address", 200, rowGhost({{"ride", rideText}}).dump(),
                             Status::Failed}}) {
    SCOPED_TRACE(c.name);
    // Without this a Ready board from the case before would be served from the cache, and the new
    // answer would never be requested.
    client_->leaderboards.clear();
    announced.clear();
    service().Script("/leaderboards/forest01/global", c.status, c.body);
    client_->GetLeaderboard("forest01", "global");
    ASSERT_TRUE(Until([&] { return !announced.empty() && announced.back().scope == "global" &&
                                   client_->leaderboards["forest01-global"].status != Status::Loading; }));
    EXPECT_EQ(client_->leaderboards["forest01-global"].status, c.expected);
    // The next ask loads it again.
    if (c.expected == Status::Failed) {
      // Taken before asking again, so the check is for exactly one further load.
      const size_t loads = service().count("/leaderboards/forest01/global");
      EXPECT_EQ(client_->GetLeaderboard("forest01", "global").status, Status::Loading);
      ASSERT_TRUE(Until([&] { return service().count("/leaderboards/forest01/global") == loads + 1; }));
      // Lets the second load finish before the next case clears the cache and scripts a new
      // answer; a late reply could otherwise be taken for that case's result.
      Until([&] { return client_->leaderboards["forest01-global"].status != Status::Loading; });
    }
  }
}

TEST_F(LeaderboardTest, PicturesAreDecodedCachedAndACachedOneCallsBackAtOnce) {
  // Width and height differ so that swapping them would be noticed.
  engine::Texture2D source(3, 2);
  source.SetPixel(0, 0, engine::Color{1, 0, 0, 1});
  const std::vector<uint8_t> png = source.EncodeToPNG();
  service().Script("/avatar/1.png", 200, std::string(png.begin(), png.end()));
  service().Script("/avatar/bad.png", 200, "not a picture");
  service().Script("/avatar/gone.png", 404, "{}");
  // A small file that would decode to a huge picture.
  engine::Texture2D wide(ServerManager::kMaxPictureSide + 1, 1);
  const std::vector<uint8_t> widePng = wide.EncodeToPNG();
  service().Script("/avatar/wide.png", 200, std::string(widePng.begin(), widePng.end()));
  const std::string url = service().base() + "/avatar/1.png";

  std::vector<ServerManager::Picture> got;
  ServerManager::LoadPicture(url, [&](ServerManager::Picture p) { got.push_back(p); });
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(Until([&] { return !got.empty(); }));
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(got[0]->texture()->width(), 3);
  EXPECT_EQ(got[0]->texture()->height(), 2);
  EXPECT_EQ(got[0]->rect(), (engine::Rect{0, 0, 3, 2}));
  EXPECT_EQ(got[0]->pivot().x, 0);
  EXPECT_EQ(got[0]->pivot().y, 0);
  EXPECT_EQ(got[0]->texture()->GetPixel(0, 0).r, 1);
  // An image download carries no service headers.
  EXPECT_FALSE(service().last("/avatar/1.png").hasHeader("CW-Profile-UUID"));

  // Cached: called back before LoadPicture returns, with the same picture.
  bool atOnce = false;
  // The flag is checked without running any frames in between, so it can be true only if the
  // callback ran inside the call and received the very same picture.
  ServerManager::LoadPicture(url, [&](ServerManager::Picture p) { atOnce = p == got[0]; });
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(service().count("/avatar/1.png"), 1u);

  // No picture: nothing called back, nothing cached; every call downloads again.
  for (const char* path : {"/avatar/bad.png", "/avatar/gone.png", "/avatar/wide.png"}) {
    SCOPED_TRACE(path);
    int calls = 0;
    ServerManager::LoadPicture(service().base() + path, [&](ServerManager::Picture) { ++calls; });
    ServerManager::LoadPicture(service().base() + path, [&](ServerManager::Picture) { ++calls; });
    // Two requests for two calls show that a failure isn't remembered. The second half waits for
    // the replies to be received, not just the requests to be sent.
    ASSERT_TRUE(Until([&] { return service().count(path) == 2 && engine::WebRequests::inFlight() == 0; }));
    Until([] { return false; }, 0.1);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(client_->pictures.count(service().base() + path));
  }
}

TEST_F(LeaderboardTest, DownloadsAreWrittenWholeUnderARandomNameWithinTheSizeCap) {
  const std::string cache = engine::Application::temporaryCachePath();
  // The outer optional says whether the callback has run, the inner one whether there is a file. A
  // timeout also returns no path, but has then already failed the expectation above it.
  auto download = [&](const std::string& path) {
    std::optional<std::optional<std::string>> result;
    ServerManager::DownloadFile(service().base() + path, [&](std::optional<std::string> p) { result = p; });
    EXPECT_TRUE(Until([&] { return result.has_value(); }));
    return result.value_or(std::nullopt);
  };
  auto downloadsLeft = [&] {
    int n = 0;
    for (const std::string& f : FilesIn(cache)) n += f.rfind("download-", 0) == 0 ? 1 : 0;
    return n;
  };
  // Exactly at the cap, which is still accepted; the "over" file has one byte more and is refused.
  const std::string body(ServerManager::kMaxDownloadBytes, 'x');
  service().Script("/files/full", 200, body);
  service().Script("/files/over", 200, body + "y");
  service().Script("/files/missing", 404, "{}");
  service().Script("/files/empty", 200, "");

  std::optional<std::string> a = download("/files/full");
  std::optional<std::string> b = download("/files/full");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(std::filesystem::path(*a).parent_path(), std::filesystem::path(cache));
  const auto bytes = engine::files::ReadAll(*a);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), body);
  // Removed so that the leftover counts below start from zero and speak only of the failed
  // downloads.
  std::filesystem::remove(*a);
  std::filesystem::remove(*b);

  for (const char* path : {"/files/over", "/files/missing", "/files/empty"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(download(path).has_value());
    EXPECT_EQ(downloadsLeft(), 0);
  }

  // A write that fails part way leaves no file at all, not half of one.
  engine::files::SetFaultHookForTesting([](const char* op, const std::string& path) {
    return std::string(op) == "rename" && path.find("download-") != std::string::npos ? ENOSPC : 0;
  });
  EXPECT_FALSE(download("/files/full").has_value());
  engine::files::SetFaultHookForTesting(nullptr);
  EXPECT_EQ(downloadsLeft(), 0);
  // Looks for the temporary name as well, since the count above sees only names that begin with
  // "download-".
  for (const std::string& f : FilesIn(cache)) EXPECT_EQ(f.find(".tmp-"), std::string::npos) << f;
}

TEST_F(LeaderboardTest, ASignInEmptiesEveryCachedBoard) {
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  Load("forest01", "friends", Board("forest01", "friends", json::array({Row(1, "a")})));
  Load("forest02", "global", Board("forest02", "global", json::array({Row(1, "b")})));
  announced.clear();
  ServerManager::Auth(json{{"provider", "google"}, {"authCode", "x"}});
  // One announcement for each of the two cached boards, whatever their level or scope.
  ASSERT_TRUE(Until([&] { return announced.size() == 2; }));
  for (const char* key : {"forest01-friends", "forest02-global"}) {
    EXPECT_EQ(client_->leaderboards[key].status, Status::Empty) << key;
    EXPECT_FALSE(client_->leaderboards[key].rows.has_value()) << key;
  }
  // A failed sign-in changes nothing.
  Load("forest01", "friends", Board("forest01", "friends"));
  service().Script("/auth", 500, "{}");
  ServerManager::Auth(json{{"provider", "google"}, {"authCode", "y"}});
  // Waits until the failed reply has come back. Checking earlier would pass simply because nothing
  // had been handled yet.
  ASSERT_TRUE(Until([&] { return service().count("/auth") == 2 && engine::WebRequests::inFlight() == 0; }));
  EXPECT_EQ(client_->leaderboards["forest01-friends"].status, Status::Ready);
}

TEST_F(LeaderboardTest, ThePreferredScopeIsFriendsUnlessAnotherScopeIsStored) {
  struct Case {
    const char* stored;
    const char* sent;
  };
  // The last stored value is not a scope and falls back to friends. The scope forms part of the
  // address a board is loaded from, so arbitrary stored text must not be passed on.
  for (Case c : {Case{nullptr, "friends"}, Case{"global", "global"}, Case{"country", "country"},
                 Case{"../start", "friends"}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // A null entry means the key doesn't exist, so it is deleted, which also removes what the
    // previous case stored.
    if (c.stored) engine::PlayerPrefs::SetString(PlayerPrefsKeys::LeaderboardScope, c.stored);
    else engine::PlayerPrefs::DeleteKey(PlayerPrefsKeys::LeaderboardScope);
    EXPECT_EQ(ServerManager::PreferredLeaderboardScope(), c.sent);
  }
}

}  // namespace
}  // namespace cragway::test
