// The built executable and its data directory: failed saves end a bot run
// with "saved": false and a non-zero status, two games on one directory lose
// no progress, a second game without --data-dir is refused, and a picture
// that cannot be written says why.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/DataDirLock.h"
#include "engine/storage/Files.h"

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Quotes one shell word.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class Process {
 public:
  // Starts `sh -c "<prefix> exec cragway <args>"`; stderr goes to `errFile`.
  Process(const std::string& prefix, const std::string& args, const std::string& errFile) : errFile_(errFile) {
    std::string inner = prefix + " exec " + Quote(CRAGWAY_EXECUTABLE) + " " + args + " 2>" + Quote(errFile);
    pipe_ = popen(("sh -c " + Quote(inner)).c_str(), "r");
  }
  Finished Wait() {
    Finished r;
    if (!pipe_) return r;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe_)) r.out.append(buf.data(), n);
    int raw = pclose(pipe_);
    pipe_ = nullptr;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::error_code ec;
    if (fs::exists(errFile_, ec)) r.err = engine::files::ReadText(errFile_);
    return r;
  }
  ~Process() {
    if (pipe_) pclose(pipe_);
  }

 private:
  FILE* pipe_ = nullptr;
  std::string errFile_;
};

nlohmann::json LastLine(const std::string& out) {
  std::string s = out;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  size_t nl = s.rfind('\n');
  return nlohmann::json::parse(nl == std::string::npos ? s : s.substr(nl + 1), nullptr, false);
}

class ProfileE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cragway-profile-e2e-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    fs::create_directories(DataDir());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string DataDir() const { return dir_ + "/data"; }
  std::string Dirs() const { return "--data-dir " + Quote(DataDir()) + " --cache-dir " + Quote(dir_ + "/cache"); }
  std::string Err(int n) const { return dir_ + "/err" + std::to_string(n) + ".txt"; }
  std::string RideArgs() const { return "--headless --level forest01 --autopilot --exit-after-ride --frames 40000 " + Dirs(); }
  Finished Cragway(const std::string& args, const std::string& prefix = "") { return Process(prefix, args, Err(0)).Wait(); }

  std::string dir_;
};

// Writes that fail for real without privileges: a file-size limit of zero
// (every write to a file fails with EFBIG; pipes are not files), and a
// directory where the profile file should be.
TEST_F(ProfileE2E, RideThatCannotBeSavedEndsWithSavedFalseAndAFailure) {
  struct Case {
    const char* name;
    const char* prefix;
    bool directoryForData;
  };
  for (const Case& c : {Case{"no file may grow", "trap '' XFSZ; ulimit -f 0;", false},
                        Case{"directory in place of data", "", true}}) {
    if (c.directoryForData) fs::create_directory(DataDir() + "/data");
    Finished ride = Cragway(RideArgs(), c.prefix);
    nlohmann::json result = LastLine(ride.out);
    ASSERT_FALSE(result.is_discarded()) << c.name << ": " << ride.out << ride.err;
    EXPECT_EQ(result["reason"], "finish") << c.name;
    EXPECT_EQ(result.value("saved", true), false) << c.name << ": " << result.dump();
    EXPECT_NE(ride.status, 0) << c.name;
    if (c.directoryForData) EXPECT_TRUE(fs::is_directory(DataDir() + "/data")) << c.name;
    fs::remove_all(DataDir());
    fs::create_directories(DataDir());
  }
  // The same ride with a writable directory is saved and succeeds.
  Finished ride = Cragway(RideArgs());
  EXPECT_EQ(ride.status, 0) << ride.err;
  EXPECT_FALSE(LastLine(ride.out).contains("saved"));
}

// Two bots started together on one directory: the second waits for the
// first, so the distance total holds every ride.
TEST_F(ProfileE2E, TwoGamesOnOneDirectoryLoseNoUpdates) {
  constexpr int rounds = 3;
  int64_t driven = 0;
  std::string vehicle;
  for (int round = 0; round < rounds; ++round) {
    Process a("", RideArgs(), Err(1));
    Process b("", RideArgs(), Err(2));
    for (Finished r : {a.Wait(), b.Wait()}) {
      ASSERT_EQ(r.status, 0) << r.err;
      nlohmann::json result = LastLine(r.out);
      ASSERT_FALSE(result.is_discarded()) << r.out;
      driven += result["distance"].get<int64_t>();
    }
  }
  Finished dump = Cragway("--dump-profile " + Dirs());
  ASSERT_EQ(dump.status, 0);
  nlohmann::json totals = nlohmann::json::parse(dump.out)["profile"]["totalDistances"];
  ASSERT_EQ(totals.size(), 1u) << totals.dump();
  const int64_t stored = totals.begin()->get<int64_t>();
  std::printf("[ figures  ] %d rounds of two games on one directory: %lld m driven, %lld m in the profile\n", rounds,
              static_cast<long long>(driven), static_cast<long long>(stored));
  EXPECT_EQ(stored, driven);
}

// Without --data-dir a second game is told the profile is in use and stops.
TEST_F(ProfileE2E, SecondGameWithoutADataDirectoryOptionIsRefused) {
  const std::string home = dir_ + "/xdg";
  const std::string dataDir = home + "/cragway";
  fs::create_directories(dataDir);
  std::string error;
  ASSERT_EQ(engine::DataDirLock::Acquire(dataDir, std::chrono::milliseconds(0), error),
            engine::DataDirLock::Result::Acquired);
  Finished second = Cragway("--headless --frames 5 --cache-dir " + Quote(dir_ + "/cache"),
                       "export XDG_DATA_HOME=" + Quote(home) + ";");
  engine::DataDirLock::Release();
  EXPECT_EQ(second.status, 3);
  EXPECT_NE(second.err.find("is in use by another Cragway game"), std::string::npos) << second.err;
  EXPECT_FALSE(fs::exists(dataDir + "/data")) << "the refused game touched the profile";
}

TEST_F(ProfileE2E, ScreenshotThatCannotBeWrittenSaysWhy) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display";
  Finished run = Cragway("--headless --frames 3 --screenshot " + Quote(dir_ + "/no-such-dir/shot.png") + " " + Dirs());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace cragway::test
