// Whole rides of the built executable, headless: every level of the first
// world is driven to its finish by the built-in driver, the ride is saved,
// and the profile read back from "data" holds a completed score for it with
// the next level open. Also the command line's refusal of unknown levels
// and vehicles, and riders who only hold the throttle failing the later levels.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/GameManager.h"
#include "core/GameSettings.h"
#include "core/PlayerData.h"
#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "engine/storage/Files.h"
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
RunResult Cragway(const std::string& args, const std::string& env = "") {
  RunResult r;
  std::string command = env + " '" + CRAGWAY_EXECUTABLE + "' " + args + " 2>/dev/null";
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
  // The next level of the catalog is open (it has a score entry); after
  // the last forest level the second world's first.
  const std::vector<std::string> order = {"forest01", "forest02", "forest03", "forest04", "forest05",
                                          "forest06", "forest07", "forest08", "canyon01"};
  std::string next;
  for (size_t i = 0; i + 1 < order.size(); ++i)
    if (order[i] == level) next = order[i + 1];
  if (!next.empty()) EXPECT_TRUE(scores.contains(next)) << next << " in " << scores.dump();
  if (level != "forest08") EXPECT_FALSE(scores.contains("canyon01")) << scores.dump();
  EXPECT_GT(profile["coins"].get<int>(), 0);
}

INSTANTIATE_TEST_SUITE_P(FirstWorld, LevelRide,
                         ::testing::Values("forest01", "forest02", "forest03", "forest04", "forest05", "forest06",
                                           "forest07", "forest08"));

// From forest04 on the levels ask for skill: a rider who only holds the
// throttle (the free vehicle, full throttle all the way) does not reach the
// finish, while the built-in driver above finishes every level.
class CarelessRide : public E2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(CarelessRide, HoldingOnlyTheThrottleDoesNotFinish) {
  const std::string level = GetParam();
  CompleteLevelsBefore(level);
  RunResult ride = Cragway("--headless --level " + level + " --autopilot=throttle --exit-after-ride --frames 40000 " + Dirs());
  ASSERT_EQ(ride.status, 0) << ride.out;
  nlohmann::json result = LastLine(ride.out);
  ASSERT_TRUE(result.is_object()) << ride.out;
  EXPECT_EQ(result["level"], level);
  EXPECT_NE(result["reason"], "finish") << result.dump();
  EXPECT_EQ(result["completed"], false);
  EXPECT_LT(result["progress"].get<double>(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(FirstWorld, CarelessRide,
                         ::testing::Values("forest04", "forest05", "forest06", "forest07", "forest08"));

// The canyon levels with the vehicles their sources name them for (the
// hovercraft always): the built-in driver finishes each. Where the free
// vehicle is not named, the level has a chasm of liquid only the hovercraft
// crosses, and the free vehicle does not reach the finish.
struct CanyonRideCase {
  std::string level, vehicle;
  bool finishes;
};
void PrintTo(const CanyonRideCase& c, std::ostream* os) {
  *os << c.level << " with " << c.vehicle << (c.finishes ? " finishes" : " does not finish");
}

std::vector<CanyonRideCase> CanyonRides() {
  const fs::path sources = fs::path(engine::Application::assetsPath()) / ".." / "tools" / "leveltool" / "levels";
  const std::string freeVehicle = "rover";  // the catalog's; checked below
  std::vector<CanyonRideCase> out;
  for (int n = 1; n <= 8; ++n) {
    const std::string level = "canyon0" + std::to_string(n);
    std::ifstream in(sources / (level + ".json"));
    nlohmann::json src = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> meant;
    if (src.is_object() && src.contains("meantFor"))
      for (const auto& v : src["meantFor"]) meant.push_back(v.get<std::string>());
    if (std::find(meant.begin(), meant.end(), "hovercraft") == meant.end()) meant.push_back("hovercraft");
    for (const std::string& v : meant) out.push_back({level, v, true});
    if (std::find(meant.begin(), meant.end(), freeVehicle) == meant.end()) out.push_back({level, freeVehicle, false});
  }
  return out;
}

class CanyonRide : public E2E, public ::testing::WithParamInterface<CanyonRideCase> {};

TEST_P(CanyonRide, MarkedVehiclesFinishAndTheFreeOneStopsAtTheChasms) {
  const CanyonRideCase& c = GetParam();
  CompleteLevelsBefore(c.level);
  ASSERT_EQ(GameSettings::Load().freeVehicle.name, "Vehicles/rover");
  RunResult ride = Cragway("--headless --level " + c.level + " --vehicle " + c.vehicle +
                           " --autopilot --exit-after-ride --frames 40000 " + Dirs());
  ASSERT_EQ(ride.status, 0) << ride.out;
  nlohmann::json result = LastLine(ride.out);
  ASSERT_TRUE(result.is_object()) << ride.out;
  EXPECT_EQ(result["level"], c.level);
  nlohmann::json profile = Profile();
  ASSERT_TRUE(profile.is_object());
  const nlohmann::json& scores = profile["bestScores"];
  ASSERT_TRUE(scores.contains(c.level)) << scores.dump();
  if (c.finishes) {
    EXPECT_EQ(result["reason"], "finish") << result.dump();
    EXPECT_DOUBLE_EQ(result["progress"].get<double>(), 1.0);
    EXPECT_EQ(scores[c.level]["completed"], true);
    EXPECT_EQ(scores[c.level]["distance"], result["distance"]);
  } else {
    EXPECT_NE(result["reason"], "finish") << result.dump();
    EXPECT_LT(result["progress"].get<double>(), 0.5);
    EXPECT_EQ(scores[c.level]["completed"], false);
  }
}

INSTANTIATE_TEST_SUITE_P(SecondWorld, CanyonRide, ::testing::ValuesIn(CanyonRides()),
                         [](const ::testing::TestParamInfo<CanyonRideCase>& i) {
                           return i.param.level + "_" + i.param.vehicle;
                         });

TEST_F(E2E, NewPlayerBootsIntoTheFirstLevelAndDrivesIt) {
  RunResult ride = Cragway("--headless --autopilot --exit-after-ride --frames 40000 " + Dirs());
  ASSERT_EQ(ride.status, 0);
  nlohmann::json result = LastLine(ride.out);
  ASSERT_TRUE(result.is_object()) << ride.out;
  EXPECT_EQ(result["level"], "forest01");
  EXPECT_EQ(result["reason"], "finish");
}

TEST_F(E2E, UnknownLevelOrVehicleIsRefused) {
  // Every shipped world is open: a copy of the assets whose catalog marks
  // the glacier coming soon stands for a world that is not playable yet.
  const fs::path soon = fs::path(dir_) / "assets";
  fs::copy(engine::Application::assetsPath(), soon, fs::copy_options::recursive);
  {
    const fs::path catalog = soon / "catalog" / "GameSettings.json";
    std::string text = engine::files::ReadText(catalog.string());
    const std::string open = R"("identifier": "glacier", "comingSoon": false)";
    ASSERT_NE(text.find(open), std::string::npos);
    text.replace(text.find(open), open.size(), R"("identifier": "glacier", "comingSoon": true)");
    std::ofstream(catalog) << text;
  }
  struct Case {
    const char* args;
    const char* message;
    bool comingSoonGlacier;
  };
  for (Case c : {Case{"--level forest99", "no level 'forest99'", false}, Case{"--vehicle tank", "no vehicle 'tank'", false},
                 Case{"--level glacier01", "level 'glacier01' is not playable yet", true},
                 Case{"--vehicle ../../etc", "no vehicle", false}}) {
    SCOPED_TRACE(c.args);
    std::string command = (c.comingSoonGlacier ? "CRAGWAY_ASSETS='" + soon.string() + "' " : std::string()) + "'" +
                          CRAGWAY_EXECUTABLE + "' --headless " + c.args + " " + Dirs() + " 2>&1";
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

// A returning player's run with --exit-after-ride and no level still rides
// (the next level) and ends.
TEST_F(E2E, ExitAfterRideWithoutALevelRidesTheNextLevelOfAnExistingProfile) {
  CompleteLevelsBefore("forest02");
  RunResult ride = Cragway("--headless --autopilot --exit-after-ride --frames 40000 " + Dirs());
  EXPECT_EQ(ride.status, 0) << ride.out;
  nlohmann::json result = LastLine(ride.out);
  ASSERT_TRUE(result.is_object()) << ride.out;
  EXPECT_EQ(result["level"], "forest02");
  EXPECT_EQ(result["reason"], "finish");
}

// Scene files damaged or replaced, laid over the game's own assets: the run
// ends (no hang, no ride recorded) with a non-zero status, and a ride the
// run waited for is reported with the reason "error".
TEST_F(E2E, ScenesThatCannotLoadEndTheRunWithAnError) {
  const fs::path source = fs::path(engine::Application::assetsPath()) / "scenes";
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string forest01 = read(source / "forest01.json");
  // forest01 whose first terrain piece has no surface left: it cannot build its ground.
  nlohmann::json groundless = nlohmann::json::parse(forest01);
  std::function<bool(nlohmann::json&)> strip = [&](nlohmann::json& j) {
    if (j.is_object()) {
      if (j.value("type", "") == "TerrainScript" && j.contains("points")) {
        j["points"] = nlohmann::json::array();
        return true;
      }
      for (auto& [k, v] : j.items())
        if (strip(v)) return true;
    } else if (j.is_array()) {
      for (auto& v : j)
        if (strip(v)) return true;
    }
    return false;
  };
  ASSERT_TRUE(strip(groundless));
  struct Case {
    const char* name;
    const char* file;     // under scenes/
    std::string text;     // its content; empty: a FIFO in its place
    const char* args;
    bool reportsRide;     // a JSON line with the reason "error" is printed
  };
  const Case cases[] = {
      {"cut level", "forest01.json", forest01.substr(0, forest01.size() / 2), "--level forest01", true},
      {"level not JSON", "forest01.json", "\x7f" "ELF", "--level forest01", true},
      {"FIFO level", "forest01.json", "", "--level forest01", true},
      {"level without ground", "forest01.json", groundless.dump(), "--level forest01", true},
      {"broken interface", "GameUI.json", R"({"objects": [ {"name": )", "--level forest01", true},
      {"first level of a new player cut", "forest01.json", forest01.substr(0, 100), "", true},
      {"broken start-up screen", "Intro.json", R"({"objects": [)", "", true},
      {"FIFO start-up screen", "Intro.json", "", "", true},
      {"broken loading scene", "Loading.json", "[", "--level forest01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(DataDir());
    // The generated assets and the hostile scene, ahead of the game's own files.
    const fs::path over = fs::path(dir_) / "over";
    fs::remove_all(over);
    fs::copy(fs::path(engine::Application::generatedAssetsPath()), over, fs::copy_options::recursive);
    fs::create_directories(over / "scenes");
    if (c.text.empty()) {
      ASSERT_EQ(::mkfifo((over / "scenes" / c.file).c_str(), 0600), 0);
    } else {
      std::ofstream(over / "scenes" / c.file, std::ios::binary) << c.text;
    }
    const auto start = std::chrono::steady_clock::now();
    RunResult run = Cragway(std::string("--headless --autopilot --exit-after-ride --frames 20000 ") + c.args + " " + Dirs(),
                            "CRAGWAY_GENERATED_ASSETS='" + over.string() + "'");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(run.status, 1) << run.out;
    nlohmann::json result = LastLine(run.out);
    if (c.reportsRide) {
      ASSERT_TRUE(result.is_object()) << run.out;
      EXPECT_EQ(result["reason"], "error");
    }
    // Nothing was recorded for a ride that never was.
    nlohmann::json profile = Profile();
    if (profile.is_object() && profile["bestScores"].contains("forest01")) {
      EXPECT_FALSE(profile["bestScores"]["forest01"]["completed"].get<bool>()) << profile.dump();
      EXPECT_EQ(profile["bestScores"]["forest01"]["distance"], 0) << profile.dump();
    }
  }
}

}  // namespace
}  // namespace cragway::test
