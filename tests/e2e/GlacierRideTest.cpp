// Every glacier level driven to its finish by the built-in driver, headless,
// in the vehicle its source is meant for (the first of "meantFor"), through ice, bridges,
// collapsing platforms and flags; the saved profile holds the completed ride.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

std::string RunCragway(const std::string& args, int& status) {
  std::string out;
  FILE* p = popen(("'" CRAGWAY_EXECUTABLE "' " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

nlohmann::json LastLine(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const size_t nl = s.rfind('\n');
  return nlohmann::json::parse(nl == std::string::npos ? s : s.substr(nl + 1), nullptr, false);
}

class GlacierRide : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cragway-glacier-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Dirs() const { return "--data-dir '" + dir_ + "/data' --cache-dir '" + dir_ + "/cache'"; }
  std::string dir_;
};

TEST_P(GlacierRide, AutopilotFinishesTheLevelInItsVehicle) {
  const std::string level = GetParam();
  const fs::path source = fs::path(engine::Application::assetsPath()) / ".." / "tools" / "leveltool" / "levels" / (level + ".json");
  std::ifstream in(source);
  ASSERT_TRUE(in) << source;
  const nlohmann::json src = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(src.contains("meantFor") && !src["meantFor"].empty()) << "the source names the vehicle the level is meant for";
  const std::string vehicle = src["meantFor"][0].get<std::string>();

  int status = -1;
  const std::string out = RunCragway("--headless --level " + level + " --vehicle " + vehicle +
                                  " --autopilot --exit-after-ride --frames 40000 " + Dirs(),
                              status);
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json result = LastLine(out);
  ASSERT_TRUE(result.is_object()) << out;
  EXPECT_EQ(result["level"], level);
  EXPECT_EQ(result["reason"], "finish") << vehicle << ": " << result.dump();
  EXPECT_EQ(result["completed"], true);
  EXPECT_DOUBLE_EQ(result["progress"].get<double>(), 1.0);

  const nlohmann::json dump = nlohmann::json::parse(RunCragway("--dump-profile " + Dirs(), status), nullptr, false);
  ASSERT_TRUE(dump.is_object());
  const nlohmann::json& score = dump["profile"]["bestScores"][level];
  EXPECT_EQ(score["completed"], true) << dump.dump();
  EXPECT_EQ(score["distance"], result["distance"]);
}

// A level with slalom flags rides the same every time: the flags' swing is
// no dice throw per run, so the built-in driver's rides (and what tests and
// benchmarks see of them) repeat to the hundredth.
TEST_F(GlacierRide, ASlalomLevelRidesTheSameEveryTime) {
  std::vector<std::string> times;
  for (int run = 0; run < 2; ++run) {
    const std::string dirs = "--data-dir '" + dir_ + "/data" + std::to_string(run) + "' --cache-dir '" + dir_ +
                             "/cache" + std::to_string(run) + "'";
    int status = -1;
    const std::string out = RunCragway("--headless --offline --level glacier01 --autopilot --exit-after-ride " + dirs, status);
    ASSERT_EQ(status, 0) << out;
    const nlohmann::json result = LastLine(out);
    ASSERT_TRUE(result.is_object()) << out;
    times.push_back(result["time"].dump() + " " + result["distance"].dump());
  }
  EXPECT_EQ(times[0], times[1]);
}

INSTANTIATE_TEST_SUITE_P(ThirdWorld, GlacierRide,
                         ::testing::Values("glacier01", "glacier02", "glacier03", "glacier04", "glacier05", "glacier06",
                                           "glacier07", "glacier08"));

}  // namespace
}  // namespace cragway::test
