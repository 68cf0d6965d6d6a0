// The built executable driven by an input script: from a new profile the
// keyboard alone goes from the menu to a ride (the autopilot drives), and a
// script that is not valid is refused with the line it fails on, and so is
// a window size that is not one.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class MenuE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cragway-menu-e2e-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Script(const std::string& text) {
    const std::string path = dir_ + "/script.txt";
    std::ofstream(path) << text;
    return path;
  }
  // Runs the game; its stdout, and its exit status in `status`.
  std::string Run(const std::string& args, int& status) {
    const std::string cmd = Quote(CRAGWAY_EXECUTABLE) + " " + args + " --data-dir " + Quote(dir_ + "/data") +
                            " --cache-dir " + Quote(dir_ + "/cache") + " 2>" + Quote(dir_ + "/err.txt");
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
  }
  std::string Err() {
    std::ifstream f(dir_ + "/err.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string dir_;
};

TEST_F(MenuE2E, KeyboardAloneGoesFromTheMenuToARide) {
  // The first level, its summary's Play, the free vehicle's card, the upgrade panel's Play.
  const std::string script = Script("# menu to ride\n30 key return\n40 key return\n50 key return\n60 key return\n");
  int status = -1;
  std::string out = Run("--headless --scene Main --autopilot --exit-after-ride --frames 40000 --input-script " + Quote(script),
                        status);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  const size_t nl = out.rfind('\n');
  const nlohmann::json result = nlohmann::json::parse(nl == std::string::npos ? out : out.substr(nl + 1), nullptr, false);
  ASSERT_FALSE(result.is_discarded()) << out << Err();
  EXPECT_EQ(status, 0) << Err();
  EXPECT_EQ(result["level"], "forest01");
  EXPECT_EQ(result["reason"], "finish");
}

// The whole loop with the keyboard alone and with a controller alone: the
// menu, a ride with the built-in driver, the end panel's next level back in
// the menu on forest02, and on to ride it; the profile has both rides.
TEST_F(MenuE2E, KeyboardOrControllerAloneRidesAndComesBackAtTheNextLevel) {
  for (const char* submit : {"return", "joy0"}) {
    SCOPED_TRACE(submit);
    std::filesystem::remove_all(dir_ + "/data");
    std::string text;
    for (int frame : {30, 40, 50, 60, 3000, 3100, 3130, 3160})
      text += std::to_string(frame) + " key " + submit + "\n";
    const std::string script = Script(text);
    int status = -1;
    Run("--headless --scene Main --autopilot --frames 6500 --input-script " + Quote(script), status);
    ASSERT_EQ(status, 0) << Err();
    const nlohmann::json d = nlohmann::json::parse(Run("--dump-profile", status), nullptr, false);
    ASSERT_FALSE(d.is_discarded());
    const nlohmann::json& best = d["profile"]["bestScores"];
    EXPECT_EQ(best["forest01"]["completed"], true) << best.dump();
    ASSERT_TRUE(best.contains("forest02")) << best.dump();
    EXPECT_GT(best["forest02"]["distance"].get<int>(), 0) << "forest02 was ridden from the menu it came back to";
  }
}

// From a new profile: ride forest01, back in the garage by Escape on the end
// panel, buy and fit an upgrade with the keyboard, ride again with it; the
// stored profile shows the upgrade and both rides.
TEST_F(MenuE2E, RideBuyAnUpgradeAndRideAgainWithIt) {
  const std::string script = Script(
      "30 key return\n40 key return\n50 key return\n60 key return\n"  // to the first ride
      "3000 key escape\n"                                                  // the end panel: to the garage
      "3100 key return\n"                                                  // the free vehicle
      "3130 key up\n3150 key return\n3170 key return\n"                  // the last row's up; buy
      "3200 key down\n3220 key return\n");                                // back on the up: down to play
  int status = -1;
  Run("--headless --scene Main --autopilot --frames 6500 --input-script " + Quote(script), status);
  ASSERT_EQ(status, 0) << Err();
  const std::string dump = Run("--dump-profile", status);
  const nlohmann::json d = nlohmann::json::parse(dump, nullptr, false);
  ASSERT_FALSE(d.is_discarded()) << dump;
  const nlohmann::json& p = d["profile"];
  EXPECT_EQ(p["equippedUpgradeLevels"]["rover"], nlohmann::json::array({1, 1, 1, 2})) << p.dump();
  EXPECT_EQ(p["availableUpgradeLevels"]["rover"], nlohmann::json::array({1, 1, 1, 2}));
  EXPECT_EQ(p["bestScores"]["forest01"]["completed"], true);
  EXPECT_EQ(p["totalDistances"]["rover"].get<int>(), 2 * p["bestScores"]["forest01"]["distance"].get<int>())
      << "two whole rides";
}

// A player with a controller and nothing else, from start-up: the first
// level (where a new player starts) with the gas on the d-pad, the result's
// next level, the menu's level summaries, the settings (a switch), a
// leaderboard tab and the garage's carousel walked with the d-pad and the
// stick, B as back, and a second ride. The steps are a table.
TEST_F(MenuE2E, ControllerAloneFromStartUpThroughTheMenuToASecondRide) {
  struct Step {
    int frame;
    const char* input;  // an input script event
    const char* what;
  };
  const Step steps[] = {
      {400, "press pad_right", "the first level: gas held on the d-pad"},
      {2000, "release pad_right", "the finish is behind"},
      {2100, "key pad_a", "the result's focused next level"},
      {2300, "key pad_b", "the menu opened on the next level's summary: back"},
      {2330, "stick -1 0", "the stick to the first level"},
      {2340, "stick 0 0", ""},
      {2360, "key pad_a", "its summary"},
      {2390, "key pad_b", "back to its button"},
      {2400, "key pad_up", "up to the header"},
      {2420, "key pad_right", "past the free gift"},
      {2440, "key pad_right", "to the settings' gear"},
      {2460, "key pad_a", "the settings"},
      {2500, "key pad_a", "the ghost switch: off"},
      {2530, "key pad_b", "the settings closed: back on the first level"},
      {2560, "key pad_right", "the second level"},
      {2580, "key pad_a", "its summary with the leaderboard"},
      {2610, "key pad_right", "into the leaderboard"},
      {2630, "key pad_up", "up to its tabs"},
      {2650, "key pad_right", "the global tab"},
      {2670, "key pad_a", "chosen"},
      {2700, "key pad_b", "the summary closed"},
      {2730, "key pad_a", "and opened again"},
      {2760, "key pad_a", "play: to the garage"},
      {2800, "key pad_right", "the carousel turns to the next vehicle"},
      {2840, "key pad_left", "and back to the free one"},
      {2880, "key pad_a", "chosen: the upgrades"},
      {2920, "key pad_a", "play"},
      {3300, "press pad_right", "the second level: gas"},
      {5800, "release pad_right", ""},
  };
  std::string text;
  for (const Step& s : steps) text += std::to_string(s.frame) + " " + s.input + "  # " + s.what + "\n";
  int status = -1;
  Run("--headless --frames 6300 --input-script " + Quote(Script(text)), status);
  ASSERT_EQ(status, 0) << Err();
  const nlohmann::json d = nlohmann::json::parse(Run("--dump-profile", status), nullptr, false);
  ASSERT_FALSE(d.is_discarded());
  const nlohmann::json& best = d["profile"]["bestScores"];
  EXPECT_EQ(best["forest01"]["completed"], true) << best.dump();
  ASSERT_TRUE(best.contains("forest02")) << best.dump();
  EXPECT_GT(best["forest02"]["distance"].get<int>(), 0) << "the second ride went somewhere";
  EXPECT_EQ(d["settings"]["last_vehicle"]["text"], "rover") << "the carousel came back to the free vehicle";
  EXPECT_EQ(d["settings"]["GhostEnabled"]["int"], 0) << "the settings' ghost switch";
  EXPECT_EQ(d["settings"]["leaderboardScope"]["text"], "global") << "the leaderboard's tab";
}

TEST_F(MenuE2E, InvalidInputScriptIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"10 key return\n20 jump\n", "line 2: unknown event 'jump'"},
      {"x key return\n", "line 1: 'x' is not a frame number"},
      {"5 key nosuchkey\n", "line 1: unknown key 'nosuchkey'"},
      {"5 click 10\n", "line 1: 'click' needs two numbers x y"},
      {"5 stick 1\n", "line 1: 'stick' needs two numbers x y"},
      {"5 stick 1.5 0\n", "line 1: a stick goes from -1 to 1"},
      {"5 key pad_z\n", "line 1: unknown key 'pad_z'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int status = -1;
    Run("--headless --scene Main --frames 5 --input-script " + Quote(Script(c.text)), status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
  }
  int status = -1;
  Run("--headless --scene Main --frames 5 --input-script " + Quote(dir_ + "/missing.txt"), status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(Err().find("cannot read the input script"), std::string::npos) << Err();
}

TEST_F(MenuE2E, WindowSizeMustBeWidthByHeightInRange) {
  for (const char* bad : {"800", "800x", "x600", "100x100", "800x600x2", "9000x600"}) {
    SCOPED_TRACE(bad);
    int status = -1;
    Run(std::string("--headless --scene Main --frames 2 --size ") + bad, status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(Err().find("--size needs WIDTHxHEIGHT"), std::string::npos) << Err();
  }
  int status = -1;
  Run("--headless --scene Main --frames 2 --size 800x600", status);
  EXPECT_EQ(status, 0) << Err();
}

}  // namespace
}  // namespace cragway::test
