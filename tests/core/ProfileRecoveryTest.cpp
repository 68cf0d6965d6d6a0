// A profile that cannot be read is never lost: damaged files are moved
// aside and the last good copy is used; files that cannot be opened are left
// as they are and never saved over; failed saves are reported.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "core/GameManager.h"
#include "core/PlayerDataFormat.h"
#include "core/ProfileFile.h"
#include "engine/core/Log.h"
#include "tests/core/GameStateFixture.h"

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1700000000;

std::string DataFile() { return Utility::DataFilePath("data"); }
std::string BackupFile() { return Utility::DataFilePath("data.bak"); }
std::string AsideFile() { return DataFile() + ".damaged-" + std::to_string(kNow); }

std::vector<uint8_t> Bytes(const std::string& path) { return engine::files::ReadAll(path); }

void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ProfileRecoveryTest : public GameStateTest {
 protected:
  void SetUp() override {
    GameStateTest::SetUp();
    DateTimeExtenstions::SetClock([] { return kNow; });
    // A played profile: coins, a bought vehicle, scores and upgrades, saved by the game.
    GameManager::AddCoins(41234, false);
    GameManager::AddVehicle("coin", false);
    GameManager::SetUpgradeLevel("free", 2, 3, false);
    GameManager::setBestScores({{"A", PlayerData::Score(1, true, 812, 95.4f)}, {"B", PlayerData::Score(0.5f, false, 300, 40)}});
    GameManager::Save();
    original_ = Bytes(DataFile());
    guid_ = GameManager::playerUuid();
    coins_ = GameManager::coins();
    ASSERT_EQ(Bytes(BackupFile()), original_) << "the last good copy is written with each save";
  }
  void TearDown() override {
    engine::files::SetFaultHookForTesting(nullptr);
    std::error_code ec;
    if (fs::is_directory(DataFile())) fs::remove_all(DataFile(), ec);
    for (const auto& e : fs::directory_iterator(Utility::dataPath()))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(e.path(), ec);
    GameStateTest::TearDown();
  }

  // Starts a new game on the files as they now are.
  void Start() {
    Restart();
    DateTimeExtenstions::SetClock([] { return kNow; });  // the clock is forgotten with the world
    GameManager::coins();
  }

  std::vector<uint8_t> original_;
  Guid guid_;
  int32_t coins_ = 0;
};

// Every single-bit flip and every truncation of a real profile: the record
// is either read (a changed number or text) or restored from the last good
// copy, and the damaged file is kept. Never a new profile. Every case goes
// through the start-up read; one in 61 also through a whole game start.
TEST_F(ProfileRecoveryTest, EveryBitFlipAndTruncationKeepsOrRestoresTheProfile) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  for (size_t bit = 0; bit < original_.size() * 8; ++bit) {
    std::vector<uint8_t> b = original_;
    b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    cases.emplace_back("flip of bit " + std::to_string(bit), std::move(b));
  }
  for (size_t len = 0; len < original_.size(); ++len)
    cases.emplace_back("cut to " + std::to_string(len) + " bytes",
                       std::vector<uint8_t>(original_.begin(), original_.begin() + static_cast<std::ptrdiff_t>(len)));

  int kept = 0, restored = 0, wiped = 0, started = 0;
  engine::LogCapture quiet;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [name, damaged] = cases[i];
    WriteRaw(DataFile(), damaged);
    if (i % 61 == 0) {
      ++started;
      Start();
      const bool aside = fs::exists(AsideFile());
      EXPECT_FALSE(GameManager::newProfile()) << name << ": replaced by a new profile";
      if (aside) {
        EXPECT_EQ(GameManager::playerUuid(), guid_) << name;
        EXPECT_EQ(GameManager::coins(), coins_) << name;
        EXPECT_EQ(Bytes(DataFile()), original_) << name << ": the profile is written again from the good copy";
      }
      WriteRaw(DataFile(), damaged);  // the same case again through the read alone
      if (aside) fs::remove(AsideFile());
    }
    ProfileFile::Loaded loaded = ProfileFile::Load(DataFile(), kNow);
    switch (loaded.outcome) {
      case ProfileFile::Outcome::Stored:
        ++kept;
        break;
      case ProfileFile::Outcome::Restored:
        ++restored;
        EXPECT_EQ(PlayerDataFormat::Write(*loaded.data), original_) << name;
        EXPECT_EQ(loaded.movedTo, AsideFile()) << name;
        EXPECT_EQ(Bytes(AsideFile()), damaged) << name << ": the damaged file is kept as it was";
        fs::remove(AsideFile());
        break;
      default:
        ++wiped;
        ADD_FAILURE() << name << ": no profile";
    }
  }
  std::printf("[ figures  ] %zu single-bit flips and %zu truncations: %d kept, %d restored from the last good copy, "
              "%d wiped (%d also through a whole game start)\n",
              original_.size() * 8, original_.size(), kept, restored, wiped, started);
  EXPECT_EQ(wiped, 0);
  EXPECT_EQ(Bytes(BackupFile()), original_);
}

// Damaged beyond reading, oversized, empty: moved aside, and the last good
// copy is used; without a good copy a new profile starts beside the kept file.
TEST_F(ProfileRecoveryTest, DamagedProfileIsMovedAsideAndTheGoodCopyUsed) {
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const std::vector<Case> cases = {
      {"garbage", [] { WriteRaw(DataFile(), {0x00, 0x01, 0x02, 0xff}); }},
      {"empty", [] { WriteRaw(DataFile(), {}); }},
      // A sparse file far beyond the size cap: refused by its size, never read.
      {"oversized", [] { fs::resize_file(DataFile(), uint64_t{3} << 30); }},
  };
  for (const Case& c : cases) {
    for (bool withCopy : {true, false}) {
      WriteRaw(DataFile(), original_);
      if (withCopy) WriteRaw(BackupFile(), original_);
      else fs::remove(BackupFile());
      c.damage();
      const uintmax_t damagedSize = fs::file_size(DataFile());
      engine::LogCapture log;
      Start();
      EXPECT_EQ(log.count(engine::LogLevel::Error), 1u) << c.name;
      ASSERT_TRUE(fs::exists(AsideFile())) << c.name;
      EXPECT_EQ(fs::file_size(AsideFile()), damagedSize) << c.name;
      EXPECT_EQ(GameManager::newProfile(), !withCopy) << c.name;
      EXPECT_EQ(GameManager::playerUuid() == guid_, withCopy) << c.name;
      EXPECT_TRUE(ProfileFile::Read(DataFile())) << c.name;
      fs::remove(AsideFile());
    }
  }
}

TEST_F(ProfileRecoveryTest, BothCopiesDamagedAreBothKept) {
  WriteRaw(DataFile(), {1, 2, 3});
  WriteRaw(BackupFile(), {4, 5, 6});
  engine::LogCapture log;
  Start();
  EXPECT_TRUE(GameManager::newProfile());
  EXPECT_EQ(log.count(engine::LogLevel::Error), 1u);
  EXPECT_EQ(Bytes(AsideFile()), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Bytes(BackupFile() + ".damaged-" + std::to_string(kNow)), (std::vector<uint8_t>{4, 5, 6}));
  fs::remove(BackupFile() + ".damaged-" + std::to_string(kNow));
}

// Permission denied and device errors are injected (tests run as root, which
// permissions do not stop); the directory is real. The game runs on a new
// profile, says so once, and neither file is ever written.
TEST_F(ProfileRecoveryTest, UnopenableProfileIsLeftAsItIsAndNeverSavedOver) {
  struct Case {
    const char* name;
    int injected;  // errno on opening "data" for reading; 0: a directory in its place
  };
  for (const Case& c : {Case{"permission denied", EACCES}, Case{"I/O error", EIO}, Case{"directory in place", 0}}) {
    if (c.injected) {
      WriteRaw(DataFile(), original_);
      engine::files::SetFaultHookForTesting([&](const char* op, const std::string& p) {
        return std::string(op) == "open" && p == DataFile() ? c.injected : 0;
      });
    } else {
      fs::remove(DataFile());
      fs::create_directory(DataFile());
    }
    engine::LogCapture log;
    Start();
    EXPECT_TRUE(GameManager::newProfile()) << c.name;
    EXPECT_FALSE(GameManager::lastSaveSucceeded()) << c.name;
    GameManager::AddCoins(5, true);
    GameManager::Save();
    EXPECT_FALSE(GameManager::lastSaveSucceeded()) << c.name;
    EXPECT_EQ(log.count(engine::LogLevel::Error), 1u) << c.name << ": said once";
    engine::files::SetFaultHookForTesting(nullptr);
    if (c.injected) EXPECT_EQ(Bytes(DataFile()), original_) << c.name;
    else EXPECT_TRUE(fs::is_directory(DataFile())) << c.name;
    EXPECT_EQ(Bytes(BackupFile()), original_) << c.name;
    if (!c.injected) fs::remove(DataFile());
  }
  WriteRaw(DataFile(), original_);
  Start();
  EXPECT_EQ(GameManager::coins(), coins_);
  EXPECT_TRUE(GameManager::lastSaveSucceeded());
}

// Save failures of a running game: logged, the state in memory kept, the
// files on disk as they were, and reported until a save succeeds again.
TEST_F(ProfileRecoveryTest, FailedSavesAreReportedAndTheGameGoesOn) {
  struct Case {
    const char* name;
    const char* operation;
    int injected;  // 0: a directory in place of "data"
  };
  const Case cases[] = {
      {"read-only file system", "create", EROFS},
      {"disk full", "write", ENOSPC},
      {"device error on rename", "rename", EIO},
      {"directory in place of data", "", 0},
  };
  for (const Case& c : cases) {
    const int32_t before = GameManager::coins();
    if (c.injected) {
      engine::files::SetFaultHookForTesting([&](const char* op, const std::string& p) {
        return std::string(op) == c.operation && p.rfind(DataFile(), 0) == 0 ? c.injected : 0;
      });
    } else {
      fs::remove(DataFile());
      fs::create_directory(DataFile());
    }
    engine::LogCapture log;
    GameManager::AddCoins(5, true);
    EXPECT_FALSE(GameManager::lastSaveSucceeded()) << c.name;
    EXPECT_EQ(GameManager::coins(), before + 5) << c.name;
    EXPECT_EQ(log.count(engine::LogLevel::Error), 1u) << c.name;
    EXPECT_EQ(ProfileFile::Read(BackupFile())->coins, before) << c.name << ": the good copy stays";
    engine::files::SetFaultHookForTesting(nullptr);
    if (c.injected) EXPECT_EQ(ProfileFile::Read(DataFile())->coins, before) << c.name;
    else fs::remove(DataFile());
    GameManager::Save();
    EXPECT_TRUE(GameManager::lastSaveSucceeded()) << c.name;
    EXPECT_EQ(ProfileFile::Read(DataFile())->coins, before + 5) << c.name;
    EXPECT_EQ(ProfileFile::Read(BackupFile())->coins, before + 5) << c.name;
  }
}

// A manager whose start failed part-way (out of memory while reading the
// profile here) holds no real profile and must never write it.
TEST_F(ProfileRecoveryTest, NothingIsSavedAfterTheManagerFailsToStart) {
  engine::files::SetFaultHookForTesting([](const char* op, const std::string& p) -> int {
    if (std::string(op) == "open" && p == DataFile()) throw std::bad_alloc();
    return 0;
  });
  engine::LogCapture log;
  Start();
  GameManager::AddCoins(5, true);
  GameManager::Save();
  EXPECT_FALSE(GameManager::lastSaveSucceeded());
  engine::files::SetFaultHookForTesting(nullptr);
  EXPECT_EQ(Bytes(DataFile()), original_);
  EXPECT_EQ(Bytes(BackupFile()), original_);
}

// The old fixed temporary name is where a planted link redirected the save.
TEST_F(ProfileRecoveryTest, SaveNeverFollowsALinkAtTheOldTemporaryName) {
  const std::string victim = Utility::DataFilePath("victim");
  WriteRaw(victim, {'k', 'e', 'e', 'p'});
  for (const std::string& link : {DataFile() + ".tmp", BackupFile() + ".tmp"}) fs::create_symlink(victim, link);
  GameManager::AddCoins(7, true);
  EXPECT_TRUE(GameManager::lastSaveSucceeded());
  EXPECT_EQ(Bytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(ProfileFile::Read(DataFile())->coins, coins_ + 7);
  EXPECT_EQ(ProfileFile::Read(BackupFile())->coins, coins_ + 7);
  fs::remove(DataFile() + ".tmp");
  fs::remove(BackupFile() + ".tmp");
  fs::remove(victim);
}

}  // namespace
}  // namespace cragway::test
