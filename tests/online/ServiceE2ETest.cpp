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
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/web/WebRequest.h"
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
