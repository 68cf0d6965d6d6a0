// The game's online client against the real reference service: the
// cragway-server executable on loopback over TLS (a test CA made at test
// time), on SQLite and on a throw-away PostgreSQL cluster. The game runs
// in-process for the purchase flows, and as the cragway executable for a
// whole boot with --service and with the embedded default.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "core/GameManager.h"
#include "core/NewGuid.h"
#include "core/PlayerPrefsHelper.h"
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/web/WebRequest.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/Scene.h"
#include "engine/render/Sprite.h"
#include "ghosts/GhostMetadataFormat.h"
#include "level/UIScript.h"
#include "level/VersusPanel.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

extern char** environ;

namespace cragway::test {
namespace {

using json = nlohmann::ordered_json;

// One cragway-server process with its own directory, killed at the end.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& database) : dir_(server::test::MakeTempDir("e2e-service")) {
    ca_ = server::test::TestCa::Create(dir_);
    const std::string db = database.empty() ? "sqlite:" + dir_ + "/service.sqlite" : database;
    const std::string log = dir_ + "/service.log";
    std::vector<std::string> args = {CRAGWAY_SERVER_EXE, "--port", "0", "--tls-cert", ca_.serverCert,
                                     "--tls-key", ca_.serverKey, "--database", db, "--operator-config",
                                     server::test::Fixture("operator.json")};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The port from its first line, within a bound.
    const std::regex listening(R"(listening on https://127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 500 && pid_ > 0 && port_ == 0; ++i) {
      std::ifstream in(log);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::smatch m;
      if (std::regex_search(text, m, listening)) port_ = std::stoi(m[1]);
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~ServerProcess() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Ends the service at once, as a crash or a pulled cable would: the
  // game's next call fails. (A clean stop would wait for the connections
  // the game keeps open for reuse.)
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool running() const { return pid_ > 0 && port_ > 0; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string base() const { return url() + "/api/simple"; }
  const std::string& caFile() const { return ca_.caCert; }

 private:
  std::string dir_;
  server::test::TestCa ca_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Finished {
  int status = -1;
  std::string out;
};

Finished RunGame(const std::string& args) {
  Finished r;
  std::string command = std::string("'") + CRAGWAY_EXECUTABLE + "' " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Runs headless frames until `done`, at most `seconds` of wall time;
// returns the longest frame in milliseconds (negative when it never held).
double RunFor(const std::function<bool()>& done, double seconds = 15) {
  using Clock = std::chrono::steady_clock;
  double longest = 0;
  const auto start = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    const auto before = Clock::now();
    engine::Runtime::Get().Frame(1.0 / 60.0);
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    if (done()) return longest;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

enum class Engine { Sqlite, Postgres };

class ServiceE2E : public WorldTest, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::string database;
    if (GetParam() == Engine::Postgres) {
      std::string why;
      auto url = server::test::PgCluster::NewDatabase(&why);
      if (!url) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "PostgreSQL unavailable: " << why;
        GTEST_SKIP() << "PostgreSQL unavailable: " << why;
      }
      database = *url;
    }
    service_ = std::make_unique<ServerProcess>(database);
    ASSERT_TRUE(service_->running()) << "cragway-server did not start";
    ServiceSettings::Use(ServiceSettings::Address(service_->base(), service_->caFile()));
  }
  void TearDown() override {
    engine::Runtime::Reset();
    ServiceSettings::Use(ServiceSettings::Offline());
    engine::files::Remove(Utility::DataFilePath("remote_configuration"));
    service_.reset();
    WorldTest::TearDown();
  }
  // A client as start-up makes it, with the start exchange done.
  ServerManager* Started() {
    ServerManager* s = engine::GameObject::Create("ServerManager")->AddComponent<ServerManager>();
    // One frame first: the game manager's first frame loads what it needs
    // from disk, which is no network wait.
    GameManager::ready();
    engine::Runtime::Get().Frame(1.0 / 60.0);
    ServerManager::SendStart();
    const double longest = RunFor([] { return ServerManager::Initialized(); });
    EXPECT_GE(longest, 0) << "the start never finished";
    longestFrameMs_ = std::max(longestFrameMs_, longest);
    return s;
  }
  static const VehicleIdentity& Crystal() {  // sold for 60 gems
    return *engine::PrefabRef{"Vehicles/crystal"}.get()->root().GetComponent<VehicleIdentity>();
  }
  // Buys the crystal through the game manager; the service's verdict.
  bool BuyCrystal() {
    std::optional<bool> verdict;
    if (!GameManager::UnlockVehicle(Crystal(), {}, [&](bool ok) { verdict = ok; })) return false;
    const double longest = RunFor([&] { return verdict.has_value(); });
    EXPECT_GE(longest, 0) << "no verdict";
    longestFrameMs_ = std::max(longestFrameMs_, longest);
    return verdict.value_or(false);
  }

  std::unique_ptr<ServerProcess> service_;
  double longestFrameMs_ = 0;
};

TEST_P(ServiceE2E, StartMirrorsTheProfileAndAppliesTheAnswer) {
  TextMap<PlayerData::Score> scores;
  scores.insert_or_assign("forest01", PlayerData::Score(1.0f, true, 300, 40.0f));
  scores.insert_or_assign("forest02", PlayerData::Score(0.0f, false, 0, 0.0f));
  GameManager::setBestScores(scores);
  GameManager::SetLevelPrices({{"forest08", Price(1, 0)}});
  ServerManager* s = Started();
  EXPECT_GT(GameManager::playerId(), 0);
  EXPECT_TRUE(GameManager::invite().has_value());
  // The operator's configuration, cached for this version.
  EXPECT_EQ(GameServices::remoteConfiguration().freeGift, 5);
  EXPECT_EQ(GameServices::remoteConfiguration().GetLevelCoins("forest01"), 350);
  EXPECT_EQ(GameServices::remoteConfiguration().GetLevelCoins("forest02"), 0);
  EXPECT_TRUE(engine::files::Exists(Utility::DataFilePath("remote_configuration")));
  // "levels" without "state": prices of the levels not owned; the old one is gone.
  EXPECT_FALSE(GameManager::GetLevelPrice("forest02").has_value());  // owned (it has a score)
  EXPECT_EQ(GameManager::GetLevelPrice("forest03"), Price(4, 0));
  EXPECT_FALSE(GameManager::GetLevelPrice("forest08").has_value());
  EXPECT_EQ(GameManager::GetBestScore("forest01")->Distance, 300);  // the local state stays
  ASSERT_TRUE(s->gift());
  EXPECT_EQ(s->gift()->jams, 7);
  ASSERT_TRUE(s->HasMessage());
  EXPECT_EQ(s->NextMessage()->title, "News");

  // The gift, taken, is not offered by the next start.
  ServerManager::ConsumeGift();
  RunFor([] { return engine::WebRequests::inFlight() == 0; }, 5);
  engine::Runtime::Reset();
  ServerManager* again = Started();
  EXPECT_FALSE(again->gift() && again->gift()->jams > 0);
  // Frames never wait for the network; the longest is the one that applies
  // the answer, with its synchronous profile and cache saves.
  std::printf("longest frame while talking to the service: %.2f ms\n", longestFrameMs_);
}

TEST_P(ServiceE2E, VehiclePurchaseNeedsTheServicesVerdict) {
  GameManager::setJams(15);
  GameManager::setUnlockedVehicles({"rover"});
  GameManager::Save();
  Started();  // the service mirrors 15 gems
  // Enough gems here, too few in the service's mirror: refused, nothing taken.
  GameManager::setJams(70);
  GameManager::Save();
  EXPECT_FALSE(BuyCrystal());
  EXPECT_EQ(GameManager::jams(), 70);
  EXPECT_FALSE(GameManager::IsVehicleUnlocked("crystal"));
  // After the next start mirrors 70 gems, the same purchase is confirmed.
  engine::Runtime::Reset();
  ASSERT_EQ(GameManager::jams(), 70);
  Started();
  EXPECT_TRUE(BuyCrystal());
  EXPECT_EQ(GameManager::jams(), 10);
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("crystal"));
  // A vehicle purchase whose request fails is refused.
  engine::Runtime::Reset();
  GameManager::setUnlockedVehicles({"rover"});
  GameManager::setJams(70);
  Started();
  service_->Stop();
  EXPECT_FALSE(BuyCrystal());
  EXPECT_EQ(GameManager::jams(), 70);
  EXPECT_FALSE(GameManager::IsVehicleUnlocked("crystal"));
}

TEST_P(ServiceE2E, StartWithoutTheServiceInitializesOnTheLocalState) {
  // The configuration cached by an earlier run stays in force.
  Started();
  engine::Runtime::Reset();
  service_->Stop();
  const int64_t playerId = GameManager::playerId();
  ServerManager* s = Started();
  EXPECT_TRUE(ServerManager::Initialized());
  EXPECT_EQ(s->remoteConfiguration().freeGift, 5);
  EXPECT_FALSE(s->gift().has_value());
  EXPECT_FALSE(s->HasMessage());
  EXPECT_EQ(GameManager::playerId(), playerId);
}

TEST_P(ServiceE2E, TheGameBootsAgainstTheServiceGivenOnTheCommandLine) {
  const std::string dir = server::test::MakeTempDir("e2e-game");
  const std::string dirs = " --data-dir '" + dir + "/data' --cache-dir '" + dir + "/cache'";
  Finished ride = RunGame("--headless --level forest01 --autopilot --exit-after-ride --frames 40000 --service " +
                          service_->url() + " --service-ca '" + service_->caFile() + "'" + dirs);
  ASSERT_EQ(ride.status, 0) << ride.out;
  Finished dump = RunGame("--dump-profile" + dirs);
  json profile = json::parse(dump.out, nullptr, false);
  ASSERT_TRUE(profile.is_object()) << dump.out;
  EXPECT_GT(profile["profile"]["playerId"].get<int64_t>(), 0) << dump.out;
  // The address is remembered as the stored setting.
  EXPECT_NE(dump.out.find(service_->base()), std::string::npos) << dump.out;
  // --service default forgets it: the next boot talks to the embedded service.
  Finished back = RunGame("--headless --frames 600 --service default" + dirs);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(RunGame("--dump-profile" + dirs).out.find(service_->base()), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Two games on one service, each with its own data directories: each
// rides forest01 with its own vehicle, sees both rides ranked, and the
// slower one's next ride brings the faster one's ghost.
class TwoGamesE2E : public ServiceE2E {
 protected:
  struct Game {
    std::string dir;
    std::string vehicle;
    json ride;  // what --exit-after-ride printed
    int64_t playerId = 0;
    std::string nick;
  };

  void SetUp() override {
    ServiceE2E::SetUp();
    ownData_ = engine::Application::persistentDataPath();
    ownCache_ = engine::Application::temporaryCachePath();
  }
  void TearDown() override {
    UseDirectories(ownData_, ownCache_);
    ServiceE2E::TearDown();
    std::error_code ec;
    for (const std::string& d : made_) std::filesystem::remove_all(d, ec);
  }

  // This process takes a game's place: its profile, settings and service.
  void UseDirectories(const std::string& data, const std::string& cache) {
    engine::Runtime::Reset();
    engine::Application::setPersistentDataPath(data);
    engine::Application::setTemporaryCachePath(cache);
    engine::files::CreateDirectories(data);
    engine::PlayerPrefs::Reload();
    ServiceSettings::Use(ServiceSettings::Address(service_->base(), service_->caFile()));
  }
  void AsGame(const Game& g) { UseDirectories(g.dir + "/data", g.dir + "/cache-of-the-test"); }

  Game NewGame(const std::string& vehicle) {
    Game g;
    g.dir = server::test::MakeTempDir("e2e-two-games");
    made_.push_back(g.dir);
    g.vehicle = vehicle;
    // Both players prefer the global board (friends hold the player alone).
    AsGame(g);
    engine::PlayerPrefs::SetString(PlayerPrefsKeys::LeaderboardScope, "global");
    engine::PlayerPrefs::Save();
    engine::Runtime::Reset();
    return g;
  }

  void Ride(Game& g) {
    const std::string dirs = " --data-dir '" + g.dir + "/data' --cache-dir '" + g.dir + "/cache'";
    Finished r = RunGame("--headless --level forest01 --vehicle " + g.vehicle +
                         " --autopilot --exit-after-ride --frames 40000 --service " + service_->url() +
                         " --service-ca '" + service_->caFile() + "'" + dirs);
    ASSERT_EQ(r.status, 0) << r.out;
    g.ride = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(g.ride.is_object()) << r.out;
    ASSERT_EQ(g.ride["reason"], "finish") << r.out;
    std::printf("%s: %s\n", g.vehicle.c_str(), g.ride.dump().c_str());
    AsGame(g);
    g.playerId = GameManager::playerId();
    ASSERT_GT(g.playerId, 0);
    g.nick = GameManager::nick().value_or("Player " + std::to_string(g.playerId));
    engine::Runtime::Reset();
  }

  // The board as this process's client loads it.
  Leaderboard Load(const std::string& level, const std::string& scope) {
    ServerManager* s = ServerManager::instance();
    if (!s) s = engine::GameObject::Create("ServerManager")->AddComponent<ServerManager>();
    s->GetLeaderboard(level, scope);
    const std::string key = Leaderboard::Key(level, scope);
    EXPECT_GE(RunFor([&] { return s->leaderboards[key].status != Leaderboard::Status::Loading; }), 0);
    return s->leaderboards[key];
  }

  // The bytes at a service address.
  std::string Fetch(const std::string& url) {
    engine::WebRequestOptions o;
    o.kind = engine::WebRequestKind::Download;
    o.extraCaFile = service_->caFile();
    auto r = engine::WebRequest::Get(url, o)->Send();
    RunFor([&] { return r->isDone(); });
    EXPECT_EQ(r->responseCode(), 200) << url << ": " << r->error();
    return r->text();
  }

  static std::string Read(const std::string& path) {
    auto bytes = engine::files::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
  }

  // The game's order of scores: completed and farther first, then faster.
  static bool Better(const json& a, const json& b) {
    if (a["distance"] != b["distance"]) return a["distance"].get<int>() > b["distance"].get<int>();
    return a["time"].get<double>() < b["time"].get<double>();
  }

  std::string ownData_, ownCache_;
  std::vector<std::string> made_;
};

TEST_P(TwoGamesE2E, BothRidesAreRankedAndTheSlowerGameGetsTheFasterGamesGhost) {
  Game rover = NewGame("rover");
  Game sprinter = NewGame("sprinter");
  ASSERT_NO_FATAL_FAILURE(Ride(rover));
  ASSERT_NO_FATAL_FAILURE(Ride(sprinter));
  ASSERT_NE(rover.ride["time"], sprinter.ride["time"]) << "the two vehicles must not tie";
  const bool roverFaster = Better(rover.ride, sprinter.ride);
  Game& faster = roverFaster ? rover : sprinter;
  Game& slower = roverFaster ? sprinter : rover;

  // Each game's own view of the global board: both rows, the better first,
  // its own row highlighted.
  for (Game* g : {&rover, &sprinter}) {
    SCOPED_TRACE(g->vehicle);
    AsGame(*g);
    Leaderboard board = Load("forest01", "global");
    ASSERT_EQ(board.status, Leaderboard::Status::Ready);
    ASSERT_TRUE(board.rows);
    ASSERT_EQ(board.rows->size(), 2u);
    const Leaderboard::Row& first = (*board.rows)[0];
    const Leaderboard::Row& second = (*board.rows)[1];
    EXPECT_EQ(first.nick, faster.nick);
    EXPECT_EQ(first.vehicle, faster.vehicle);
    EXPECT_EQ(first.rank, 1);
    EXPECT_EQ(second.nick, slower.nick);
    EXPECT_EQ(second.vehicle, slower.vehicle);
    EXPECT_EQ(second.rank, 2);
    EXPECT_EQ(first.distance, faster.ride["distance"].get<int>());
    EXPECT_NEAR(first.time, faster.ride["time"].get<double>(), 0.01);
    EXPECT_EQ(first.highlighted, g == &faster);
    EXPECT_EQ(second.highlighted, g == &slower);
    // The rank came back into the profile's best score.
    EXPECT_EQ(GameManager::GetBestScore("forest01")->Rank, g == &faster ? 1 : 2);
  }

  // The slower game's next ride races the faster game's ghost: its ghost
  // storage holds the very bytes the faster game uploaded.
  ASSERT_NO_FATAL_FAILURE(Ride(slower));
  const std::string stored = slower.dir + "/cache/ghosts/forest01";
  ASSERT_TRUE(std::filesystem::exists(stored + ".ghost"));
  GhostMetadata meta = GhostMetadataFormat::Read(engine::files::ReadAll(stored + ".meta"));
  const GhostMetadata own = GhostMetadataFormat::Read(engine::files::ReadAll(faster.dir + "/cache/ghosts/forest01.meta"));
  EXPECT_EQ(meta.ride, own.ride);  // the faster game's ride
  EXPECT_FALSE(meta.personalBest);
  EXPECT_EQ(meta.nick, faster.nick);
  ASSERT_TRUE(meta.url);
  AsGame(slower);
  const std::string uploaded = Fetch(*meta.url);
  EXPECT_GT(uploaded.size(), 16u);
  EXPECT_EQ(Read(stored + ".ghost"), uploaded);
  EXPECT_EQ(uploaded.substr(0, 3), "GHO");

  // Before that ride the versus panel introduces the faster player: nick,
  // the background colour the service chose, and the avatar it serves.
  UseDirectories(slower.dir + "/data", slower.dir + "/cache");
  engine::GameObject::Create("ServerManager")->AddComponent<ServerManager>();
  GameManager::SelectVehicle(VehicleDescriptor::Find(slower.vehicle)->vehicle);
  GameManager::SelectLevel(GameManager::settings().levels.front());
  engine::SceneManager::LoadSceneNow(GameManager::StartGame());
  VersusPanel* versus = nullptr;
  auto avatarShown = [&] {
    const UIScript* ui = engine::GameObject::FindObjectOfType<UIScript>();
    versus = ui ? ui->versus() : nullptr;
    return versus && versus->shown() && versus->versusPictureImage &&
           versus->versusPictureImage->gameObject().activeInHierarchy();
  };
  EXPECT_GE(RunFor(avatarShown), 0);
  ASSERT_TRUE(versus && versus->shown());
  EXPECT_EQ(versus->versusNameText->text(), faster.nick);
  EXPECT_TRUE(versus->versusLabel->activeInHierarchy());
  EXPECT_FALSE(versus->versusCup->activeInHierarchy());
  const engine::Color bg = versus->versusPictureBackground->color;
  EXPECT_EQ((Color{bg.r, bg.g, bg.b, bg.a}), meta.avatarBackgroundColor);
  ASSERT_TRUE(versus->versusPictureImage->sprite);
  EXPECT_GT(versus->versusPictureImage->sprite->rect().width, 0);
}

TEST_P(TwoGamesE2E, RidesWithADoctoredDistanceAreRefusedOrHidden) {
  Game rover = NewGame("rover");
  ASSERT_NO_FATAL_FAILURE(Ride(rover));
  UseDirectories(ownData_, ownCache_);
  Started();
  auto send = [&](int32_t distance, float time, std::string ghost) {
    RideUpload ride;
    ride.ride = NewGuid();
    ride.world = "forest";
    ride.level = "forest01";
    ride.vehicle = "rover";
    ride.reason = "finish";
    ride.score = PlayerData::Score(1.0f, true, distance, time);
    ServerManager::SendRide(ride, [ghost]() -> std::optional<std::vector<uint8_t>> {
      return std::vector<uint8_t>(ghost.begin(), ghost.end());
    });
    EXPECT_GE(RunFor([] { return ServerManager::RideCallsInFlight() == 0; }), 0);
  };
  const int32_t distance = rover.ride["distance"].get<int32_t>();
  // Beyond the level's length: refused at once.
  send(distance * 10, 30.0f, Read(server::test::Fixture("sprinter-forest03.ghost")));
  // Within the length, but the uploaded track never goes that far (it is a
  // ride of another level): kept, and left out of every board.
  send(distance, 1.0f, Read(server::test::Fixture("sprinter-forest03.ghost")));
  Leaderboard board = Load("forest01", "global");
  ASSERT_EQ(board.status, Leaderboard::Status::Ready);
  ASSERT_TRUE(board.rows);
  ASSERT_EQ(board.rows->size(), 1u);
  EXPECT_EQ((*board.rows)[0].nick, rover.nick);
  EXPECT_FALSE((*board.rows)[0].highlighted);
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoGamesE2E, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL"; });

INSTANTIATE_TEST_SUITE_P(Engines, ServiceE2E, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL"; });

// The game without any address: the embedded service answers.
TEST(EmbeddedDefault, ANewPlayerIsAnsweredByTheServiceInsideTheGame) {
  const std::string dir = server::test::MakeTempDir("e2e-embedded");
  const std::string dirs = " --data-dir '" + dir + "/data' --cache-dir '" + dir + "/cache'";
  Finished ride = RunGame("--headless --level forest01 --autopilot --exit-after-ride --frames 40000" + dirs);
  ASSERT_EQ(ride.status, 0) << ride.out;
  EXPECT_TRUE(std::filesystem::exists(dir + "/data/service.sqlite"));
  json profile = json::parse(RunGame("--dump-profile" + dirs).out, nullptr, false);
  ASSERT_TRUE(profile.is_object());
  EXPECT_GT(profile["profile"]["playerId"].get<int64_t>(), 0);
  // --offline: no service at all; the game still rides.
  Finished offline = RunGame("--headless --level forest01 --autopilot --exit-after-ride --frames 40000 --offline" + dirs);
  EXPECT_EQ(offline.status, 0) << offline.out;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(ServiceOptions, BadServiceChoicesAreRefusedWithAReason) {
  struct Case {
    const char* args;
    const char* says;
  };
  for (Case c : {Case{"--service ftp://example.org", "https://"}, Case{"--service http://example.org", "plain http"},
                 Case{"--service https://", "host"}, Case{"--service-ca /tmp/x.pem", "needs --service"},
                 Case{"--offline --service https://example.org", "cannot be combined"},
                 Case{"--service https://example.org --service-ca /no/such/ca.pem", "no readable file"}}) {
    SCOPED_TRACE(c.args);
    std::string command = std::string("'") + CRAGWAY_EXECUTABLE + "' --headless --frames 1 " + c.args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int raw = pclose(p);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace cragway::test
