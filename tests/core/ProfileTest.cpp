/*
 * Takes the stored profile from its creation on first use through a reload, a damaged file, a
 * failed save and a process killed mid-save to a JSON dump, and then checks the singleton that
 * holds it. The manager comes into being with the first GameManager call that needs it, so files,
 * clock and configuration must be in place before that call. Restart drops the manager, and the
 * next call reads the files again. Results are checked on both sides: what GameManager reports and
 * what ProfileFile::Read finds on disk.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/GameManager.h"
#include "core/NewGuid.h"
#include "core/PlayerDataFormat.h"
#include "core/ProfileDump.h"
#include "core/ProfileFile.h"
#include "engine/core/Log.h"
#include "tests/core/GameStateFixture.h"

namespace cragway::test {
namespace {

std::string DataFile() { return Utility::DataFilePath("data"); }

using ProfileTest = GameStateTest;

TEST_F(ProfileTest, FirstStartWritesANewProfileTwice) {
  config->values.gemsInitial = 15;
  config->values.coinsInitial = 2500;
  // The watch sees only events that come after it is added, so the counter must exist before the
  // first GameManager call below.
  SaveCounter saves;
  ASSERT_FALSE(engine::files::Exists(DataFile()));
  EXPECT_TRUE(GameManager::newProfile());
  EXPECT_EQ(saves.count(), 2);  // after creation, then after the device identity

  std::optional<PlayerData> stored = ProfileFile::Read(DataFile());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->guid, GameManager::playerUuid());
  EXPECT_EQ(stored->deviceUuid, GameManager::deviceUuid());
  EXPECT_FALSE(stored->guid.IsEmpty());
  EXPECT_FALSE(stored->deviceUuid.IsEmpty());
  EXPECT_NE(stored->guid, stored->deviceUuid);
  EXPECT_EQ(stored->coins, 2500);
  EXPECT_EQ(stored->jams, 15);
  EXPECT_TRUE(stored->bestScores && stored->bestScores->empty());  // checked levels are not saved yet
  EXPECT_EQ(GameManager::nextLevel()->identifier, "A");
  EXPECT_FALSE(stored->unlockedWorlds);  // not created by the defaults

  // The next start reads it back and is not new.
  Guid player = stored->guid;
  Restart();
  // A counter keeps its total, so the old one would still say 2; a new one starts from zero and
  // shows that this start wrote nothing.
  SaveCounter again;
  EXPECT_FALSE(GameManager::newProfile());
  EXPECT_EQ(GameManager::playerUuid(), player);
  EXPECT_EQ(again.count(), 0);
}

TEST_F(ProfileTest, BuiltInConfigurationWithoutRemoteConfiguration) {
  GameServices::SetRemoteConfiguration(nullptr);
  EXPECT_EQ(GameManager::coins(), 2500);
  EXPECT_EQ(GameManager::jams(), 15);
}

TEST_F(ProfileTest, NewGuidsAreRandomVersion4) {
  Guid a = NewGuid(), b = NewGuid();
  EXPECT_NE(a, b);
  // The text form has groups of 8, 4, 4, 4 and 12 digits. Eight digits, a hyphen, four digits and
  // a hyphen take indexes 0 to 13, so index 14 is the first digit of the third group, which holds
  // the version.
  EXPECT_EQ(a.ToString()[14], '4');
}

TEST_F(ProfileTest, ProfileWithoutDeviceIdentityGetsOneAndIsSaved) {
  PlayerData old;
  old.guid = NewGuid();
  old.coins = 1234;
  old.bestScores = std::nullopt;  // as an old writer left it
  // Written before the counter starts, so the one save counted below is the manager's own, made
  // when it adds the device identity.
  engine::files::WriteAtomic(DataFile(), PlayerDataFormat::Write(old));
  SaveCounter saves;
  EXPECT_FALSE(GameManager::newProfile());
  EXPECT_EQ(saves.count(), 1);
  EXPECT_FALSE(GameManager::deviceUuid().IsEmpty());
  EXPECT_EQ(GameManager::playerUuid(), old.guid);
  EXPECT_EQ(GameManager::coins(), 1234);
  EXPECT_EQ(ProfileFile::Read(DataFile())->deviceUuid, GameManager::deviceUuid());
  EXPECT_FALSE(GameManager::isPlayerUnderage());
}

TEST_F(ProfileTest, UnderageIsClearedAtEveryStart) {
  PlayerData old;
  old.guid = NewGuid();
  old.deviceUuid = NewGuid();
  old.underage = true;
  engine::files::WriteAtomic(DataFile(), PlayerDataFormat::Write(old));
  EXPECT_FALSE(GameManager::isPlayerUnderage());
}

// Without a last good copy a damaged profile gives way to a new one, but is
// kept beside it (see ProfileRecoveryTest for the copy).
TEST_F(ProfileTest, CorruptProfileWithoutAGoodCopyIsKeptAsideForANewOne) {
  PlayerData good;
  good.guid = NewGuid();
  good.deviceUuid = NewGuid();
  std::vector<uint8_t> valid = PlayerDataFormat::Write(good);
  // The fixed seed gives the same noise bytes in every run, so a failing case can be repeated.
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {0x00, 0x01, 0x02},
      std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2)),
  };
  std::vector<uint8_t> noise(300);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  bad.push_back(noise);
  DateTimeExtenstions::SetClock([] { return int64_t{1700000000}; });
  const std::string aside = DataFile() + ".damaged-1700000000";
  for (const auto& bytes : bad) {
    // The order matters: Restart drops the manager of the previous round and its clock, then the
    // files are replaced, and only then does newProfile() load them.
    Restart();
    DateTimeExtenstions::SetClock([] { return int64_t{1700000000}; });
    // The new profile of the previous round was saved with a good copy, which would otherwise be
    // restored here instead of a new profile being made.
    engine::files::Remove(ProfileFile::BackupPath(DataFile()));
    engine::files::WriteAtomic(DataFile(), bytes);
    engine::LogCapture log;
    EXPECT_TRUE(GameManager::newProfile()) << bytes.size();
    EXPECT_EQ(log.count(engine::LogLevel::Error), 1u) << bytes.size();
    EXPECT_NE(GameManager::playerUuid(), good.guid);
    std::optional<PlayerData> stored = ProfileFile::Read(DataFile());
    ASSERT_TRUE(stored) << bytes.size();
    EXPECT_EQ(stored->guid, GameManager::playerUuid());
    EXPECT_EQ(engine::files::ReadAll(aside), bytes);
    // The clock stands still, so every round uses this same name; the file must go before the next
    // one.
    engine::files::Remove(aside);
  }
}

TEST_F(ProfileTest, FailedSaveIsLoggedAndTheGameGoesOn) {
  GameManager::setCoins(10);
  // A directory where the file should be makes every save fail.
  engine::files::Remove(DataFile());
  std::filesystem::create_directory(DataFile());
  engine::LogCapture log;
  GameManager::AddCoins(5, true);
  // The failed save takes nothing back in memory: 10 + 5 stays 15, and the later Save brings that
  // number to disk.
  EXPECT_EQ(GameManager::coins(), 15);
  EXPECT_EQ(log.count(engine::LogLevel::Error), 1u);
  // This removes a directory only if it is empty, so the failed save must have left nothing
  // inside.
  std::filesystem::remove(DataFile());
  GameManager::Save();
  EXPECT_EQ(ProfileFile::Read(DataFile())->coins, 15);
}

// A game killed at any moment of a save leaves a readable profile and a
// readable last good copy: either the one before the save or the one being
// written. 500 kills at random moments.
TEST_F(ProfileTest, KilledDuringSaveNeverLeavesAnUnreadableProfile) {
  PlayerData data;
  data.guid = NewGuid();
  data.deviceUuid = NewGuid();
  // A profile of realistic size, so a write takes more than one system call's worth of time.
  for (int i = 0; i < 300; ++i) data.bestScores->insert("level" + std::to_string(i), PlayerData::Score(1, true, i, 9.5f));
  // One complete save before the first fork, so a child killed before it writes anything still
  // leaves a profile to read.
  ProfileFile::Write(DataFile(), data);

  std::mt19937 rng(12345);
  constexpr int kills = 500;
  int rounds = 0, unreadable = 0;
  for (; rounds < kills; ++rounds) {
    pid_t child = fork();
    // A failed fork returns -1, and kill with -1 would signal every process it may reach, so the
    // test must stop here.
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves as fast as it can, each time with other coins.
      for (int32_t coins = 1;; ++coins) {
        // The child changes its own copy of the record after the fork. Only the coins differ
        // between saves, so the identity and the 300 scores can be checked whichever save
        // survived.
        data.coins = coins;
        ProfileFile::Write(DataFile(), data);
      }
    }
    // The delay is 200 to 4199 microseconds, so kills fall at different points of the child's
    // saves.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 4000));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so that nothing writes while the files are read, and
    // leaves no zombie behind.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    for (const std::string& path : {DataFile(), ProfileFile::BackupPath(DataFile())}) {
      std::optional<PlayerData> read = ProfileFile::Read(path);
      if (!read) {
        ++unreadable;
        ADD_FAILURE() << path << " unreadable after kill " << rounds;
        continue;
      }
      EXPECT_EQ(read->guid, data.guid);
      EXPECT_EQ(read->bestScores->size(), 300u);
    }
  }
  // The number of leftovers depends on where the kills fell, so it is printed but not checked.
  const int leftovers = engine::files::RemoveStaleTemporaries(Utility::dataPath());
  std::printf("[ figures  ] %d kills during saves: %d unreadable profiles, %d temporary files left by the killed writers\n",
              rounds, unreadable, leftovers);
  EXPECT_EQ(unreadable, 0);
}

TEST_F(ProfileTest, DumpShowsTheStoredProfileAndSettings) {
  GameManager::setNick("Ann");
  // The save asked for here also writes the nick set above; the dump reads the disk, not the
  // manager.
  GameManager::AddCoins(1, true);
  engine::PlayerPrefs::SetInt("GhostEnabled", 0);
  engine::PlayerPrefs::Save();
  auto dump = nlohmann::json::parse(DumpStoredProfile());
  EXPECT_EQ(dump["profile"]["nick"], "Ann");
  EXPECT_EQ(dump["profile"]["coins"], GameManager::coins());
  EXPECT_EQ(dump["profile"]["guid"], GameManager::playerUuid().ToString());
  EXPECT_EQ(dump["settings"]["GhostEnabled"], (nlohmann::json{{"int", 0}}));

  // The running manager still holds the profile, so a null below shows that the dump looks only at
  // the file.
  engine::files::Remove(DataFile());
  dump = nlohmann::json::parse(DumpStoredProfile());
  EXPECT_TRUE(dump["profile"].is_null());
  EXPECT_FALSE(engine::files::Exists(DataFile()));  // reading only
}

// ---- the singleton wrapper ----

TEST_F(ProfileTest, OneInstanceKeptAcrossSceneLoads) {
  // Asking for the instance does not make one; the coins() call after it does.
  EXPECT_FALSE(GameManager::HasInstance());
  GameManager::coins();
  ASSERT_TRUE(GameManager::HasInstance());
  GameManagerImpl* first = &Manager();
  EXPECT_EQ(first->gameObject().name(), "GameManagerImpl");
  // An ordinary object for comparison: its disappearance proves that the load really emptied the
  // scene which the manager outlives.
  engine::GameObject::Create("scene object");
  engine::SceneManager::RegisterScene("NextScene", {{"objects", nlohmann::json::array()}});
  engine::SceneManager::LoadSceneNow("NextScene");  // replaces the scene
  EXPECT_EQ(engine::GameObject::Find("scene object"), nullptr);
  engine::SceneManager::UnregisterScene("NextScene");
  EXPECT_TRUE(GameManager::HasInstance());
  EXPECT_EQ(&Manager(), first);
}

TEST_F(ProfileTest, SetPrefabReplacesTheInstance) {
  GameManager::coins();
  GameManagerImpl* first = &Manager();
  engine::GameObject* live = engine::GameObject::Create("custom");
  live->AddComponent<GameManagerImpl>();
  GameManager::SetPrefab(live);
  EXPECT_FALSE(GameManager::HasInstance());
  GameManagerImpl* second = &Manager();
  EXPECT_NE(second, first);
  EXPECT_NE(second, live->GetComponent<GameManagerImpl>());  // a copy of the template
  // Lets a frame pass before counting; the first manager is not among the two found afterwards.
  Frames(1);
  EXPECT_EQ(engine::GameObject::FindObjectsOfType<GameManagerImpl>().size(), 2u);  // the copy and the live template
}

}  // namespace
}  // namespace cragway::test
