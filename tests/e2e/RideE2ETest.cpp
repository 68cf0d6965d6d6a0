// Whole rides of the built executable, headless: every level of the first
// world is driven to its finish by the built-in driver, the ride is saved,
// and the profile read back from "data" holds a completed score for it with
// the next level open. Also the command line's refusal of unknown levels
// and vehicles.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/GameManager.h"
#include "core/PlayerData.h"
#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/storage/PlayerPrefs.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
};

// Runs the executable with `args` (already quoted where needed); stderr is dropped.
RunResult Cragway(const std::string& args) {
  RunResult r;
  std::string command = std::string("'") + CRAGWAY_EXECUTABLE + "' " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The last line of the output as JSON (discarded when it is none).
nlohmann::json LastLine(const std::string& out) {
  std::string s = out;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  size_t nl = s.rfind('\n');
  return nlohmann::json::parse(nl == std::string::npos ? s : s.substr(nl + 1), nullptr, false);
}

class E2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cragway-e2e-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    previousData_ = engine::Application::persistentDataPath();
  }
  void TearDown() override {
    engine::Runtime::Reset();
    engine::Application::setPersistentDataPath(previousData_);
    engine::PlayerPrefs::Reload();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string DataDir() const { return dir_ + "/data"; }
  std::string Dirs() const { return "--data-dir '" + DataDir() + "' --cache-dir '" + dir_ + "/cache'"; }

  // A profile in which every level before `level` is completed.
  void CompleteLevelsBefore(const std::string& level) {
    engine::Application::setPersistentDataPath(DataDir());
    engine::PlayerPrefs::Reload();
    engine::Runtime::Reset();
    auto scores = GameManager::bestScores();
    for (const Level& l : GameManager::settings().levels) {
      if (l.identifier == level) break;
      scores.insert_or_assign(l.identifier, PlayerData::Score(1, true, 100, 30));
    }
    GameManager::setBestScores(scores);
    GameManager::Save();
    engine::Runtime::Reset();
  }

  nlohmann::json Profile() {
    RunResult dump = Cragway("--dump-profile " + Dirs());
    EXPECT_EQ(dump.status, 0);
    nlohmann::json j = nlohmann::json::parse(dump.out, nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j["profile"];
  }

  std::string dir_;
  std::string previousData_;
};

class LevelRide : public E2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(LevelRide, AutopilotFinishesTheLevelAndTheProfileHoldsIt) {
  const std::string level = GetParam();
  CompleteLevelsBefore(level);
  RunResult ride = Cragway("--headless --level " + level + " --autopilot --exit-after-ride --frames 40000 " + Dirs());
  ASSERT_EQ(ride.status, 0) << ride.out;
  nlohmann::json result = LastLine(ride.out);
  ASSERT_TRUE(result.is_object()) << ride.out;
  EXPECT_EQ(result["level"], level);
  EXPECT_EQ(result["reason"], "finish") << result.dump();
  EXPECT_EQ(result["completed"], true);
  EXPECT_DOUBLE_EQ(result["progress"].get<double>(), 1.0);
  EXPECT_GT(result["time"].get<double>(), 0);
  EXPECT_EQ(result["improvement"], "Distance");

  nlohmann::json profile = Profile();
  ASSERT_TRUE(profile.is_object());
  const nlohmann::json& scores = profile["bestScores"];
  ASSERT_TRUE(scores.contains(level)) << scores.dump();
  EXPECT_EQ(scores[level]["completed"], true);
  EXPECT_EQ(scores[level]["distance"], result["distance"]);
  // The next level of the catalog is open (it has a score entry).
  const std::vector<std::string> order = {"forest01", "forest02", "forest03", "forest04", "forest05",
                                          "forest06", "forest07", "forest08", "canyon01"};
  std::string next;
  for (size_t i = 0; i + 1 < order.size(); ++i)
    if (order[i] == level) next = order[i + 1];
  EXPECT_TRUE(scores.contains(next)) << next << " in " << scores.dump();
  EXPECT_GT(profile["coins"].get<int>(), 0);
}

INSTANTIATE_TEST_SUITE_P(FirstWorld, LevelRide,
                         ::testing::Values("forest01", "forest02", "forest03", "forest04", "forest05", "forest06",
                                           "forest07", "forest08"));

TEST_F(E2E, NewPlayerBootsIntoTheFirstLevelAndDrivesIt) {
  RunResult ride = Cragway("--headless --autopilot --exit-after-ride --frames 40000 " + Dirs());
  ASSERT_EQ(ride.status, 0);
  nlohmann::json result = LastLine(ride.out);
  ASSERT_TRUE(result.is_object()) << ride.out;
  EXPECT_EQ(result["level"], "forest01");
  EXPECT_EQ(result["reason"], "finish");
}

TEST_F(E2E, UnknownLevelOrVehicleIsRefused) {
  struct Case {
    const char* args;
    const char* message;
  };
  for (Case c : {Case{"--level forest99", "no level 'forest99'"}, Case{"--vehicle tank", "no vehicle 'tank'"},
                 Case{"--vehicle ../../etc", "no vehicle"}}) {
    SCOPED_TRACE(c.args);
    std::string command = std::string("'") + CRAGWAY_EXECUTABLE + "' --headless " + c.args + " " + Dirs() + " 2>&1";
    RunResult r;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    int raw = pclose(p);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(DataDir() + "/data"));
}

}  // namespace
}  // namespace cragway::test
