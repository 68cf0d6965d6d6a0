// The dirt bike, the one vehicle on a swing arm, driven through forest
// levels of the built executable by the built-in driver, headless, to the
// finish.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

class DirtBikeRide : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cragway-bike-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The last output line of a ride as JSON (discarded when it is none).
  nlohmann::json Ride(const std::string& level, int& status) {
    const std::string command = "'" + std::string(CRAGWAY_EXECUTABLE) + "' --headless --offline --level " + level +
                                " --vehicle dirtbike --autopilot --exit-after-ride --frames 40000 --data-dir '" + dir_ +
                                "/data' --cache-dir '" + dir_ + "/cache' 2>/dev/null";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return nlohmann::json();
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const size_t nl = out.rfind('\n');
    return nlohmann::json::parse(nl == std::string::npos ? out : out.substr(nl + 1), nullptr, false);
  }
  std::string dir_;
};

TEST_P(DirtBikeRide, AutopilotRidesTheBikeToTheFinish) {
  int status = -1;
  const nlohmann::json result = Ride(GetParam(), status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["level"], GetParam());
  EXPECT_EQ(result["reason"], "finish") << result.dump();
  EXPECT_EQ(result["completed"], true);
  EXPECT_DOUBLE_EQ(result["progress"].get<double>(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Forest, DirtBikeRide, ::testing::Values("forest03", "forest07"));

}  // namespace
}  // namespace cragway::test
