// Settings store and file helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/DataDirLock.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// The tests share one data directory and the static state of PlayerPrefs, so each has to start
// from an empty store both in memory and on disk. A test that leaves files under other names
// removes them itself or writes them anew on the next run.
class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forgets what the last test left in memory before the keys are deleted. The Save then matters
    // as much as the delete: without it, the next Reload would bring the old keys back from disk.
    PlayerPrefs::Reload();
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Save();
  }
  void TearDown() override {
    // The hook goes first, as the clean-up and the Reload below work on files too. One left by a
    // test that ended early would also refer to locals that no longer exist.
    files::SetFaultHookForTesting(nullptr);
    for (const auto& e : fs::directory_iterator(Application::persistentDataPath()))
      if (e.path().filename().string().find(".damaged-") != std::string::npos) fs::remove(e.path());
    // Drops changes the test made without saving.
    PlayerPrefs::Reload();
  }
  // The names in the data directory that start with `prefix`.
  static std::vector<std::string> NamesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Application::persistentDataPath())) {
      std::string name = e.path().filename().string();
      // Searching backwards from position 0 can only match at the very start, so a name with the
      // prefix further in is not taken.
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    // Directory iteration has no set order; sorting lets callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Storage, PrefsSurviveARestart) {
  PlayerPrefs::SetInt("music_on", 1);
  PlayerPrefs::SetFloat("volume", 0.25f);
  PlayerPrefs::SetString("language", "hi");
  // Quotes and a non-ASCII letter must come back unchanged from the text file the store is written
  // to.
  PlayerPrefs::SetString("nick", "Zoë \"quoted\"");
  PlayerPrefs::Save();
  PlayerPrefs::Reload();  // a new process would start like this
  EXPECT_EQ(PlayerPrefs::GetInt("music_on"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetString("language"), "hi");
  EXPECT_EQ(PlayerPrefs::GetString("nick"), "Zoë \"quoted\"");
  EXPECT_EQ(PlayerPrefs::GetInt("language", 7), 7) << "a text key read as an integer gives the default";
  EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
}

TEST_F(Storage, UnsavedChangesAreLostAndSavedOnesKept) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::Save();
  // Set changes only the copy in memory, so Reload discards the 2 and reads the saved 1.
  PlayerPrefs::SetInt("a", 2);
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
}

TEST_F(Storage, TruncatedOrGarbageStoreReadsAsEmpty) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetString("b", "text");
  PlayerPrefs::Save();
  std::string path = PlayerPrefs::FilePath();
  std::string full = files::ReadText(path);
  // Half a file, a single byte and an empty file. Each piece is cut from the text read before the
  // loop, because the file itself is moved aside in every round.
  for (size_t cut : {full.size() / 2, size_t{1}, size_t{0}}) {
    {
      // The inner scope closes the stream, so the bytes are on disk before the store is read.
      std::ofstream out(path, std::ios::trunc | std::ios::binary);
      out << full.substr(0, cut);
    }
    PlayerPrefs::Reload();
    // The capture must be in place before the first Get after the Reload, where the one error is
    // expected. A new capture per round keeps the count at 1.
    LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1) << "cut at " << cut;
    EXPECT_EQ(log.count(LogLevel::Error), 1u) << "cut at " << cut;
    // The damaged store is kept aside, never overwritten by the next save.
    std::vector<std::string> aside = NamesStartingWith("prefs.json.damaged-");
    // An assert, as aside[0] below needs the entry to exist.
    ASSERT_EQ(aside.size(), 1u) << "cut at " << cut;
    EXPECT_EQ(files::ReadText(files::Join(Application::persistentDataPath(), aside[0])), full.substr(0, cut));
    // Removed so that the next round again finds exactly one file aside.
    fs::remove(files::Join(Application::persistentDataPath(), aside[0]));
    PlayerPrefs::SetInt("a", 5);  // still usable
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 5);
  }
}

// A store that is there but cannot be read (permission, device error) is
// left as it is: the game runs on defaults and never saves over it.
TEST_F(Storage, UnopenableStoreIsNeverSavedOver) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::Save();
  const std::string path = PlayerPrefs::FilePath();
  const std::string before = files::ReadText(path);
  for (int err : {EACCES, EIO}) {
    // The hook answers with an errno value to make an operation fail, or 0 to let it go ahead.
    // Only opening the store itself fails; other paths and operations work as usual.
    files::SetFaultHookForTesting([&](const char* op, const std::string& p) {
      return std::string(op) == "open" && p == path ? err : 0;
    });
    PlayerPrefs::Reload();
    LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1) << err;
    PlayerPrefs::SetInt("a", 2);
    PlayerPrefs::Save();
    // The second save must neither write nor add another error to the one already logged.
    PlayerPrefs::Save();
    EXPECT_EQ(log.count(LogLevel::Error), 1u) << "said once; " << err;
    // The hook has to be off before the file can be opened for the comparison.
    files::SetFaultHookForTesting(nullptr);
    EXPECT_EQ(files::ReadText(path), before) << err;
  }
  // With the fault gone the store reads normally again, and the 1 shows that the 2 set meanwhile
  // stayed in memory.
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
}

// The old fixed temporary names are where a planted link would redirect a
// save; saves now go to fresh, exclusively created names and never follow one.
TEST_F(Storage, SavesNeverFollowALinkPlantedAtATemporaryName) {
  const std::string dir = Application::persistentDataPath();
  const std::string victim = files::Join(dir, "victim");
  files::WriteAtomic(victim, std::string("precious"));
  const std::string prefsTmp = PlayerPrefs::FilePath() + ".tmp";
  const std::string blob = files::Join(dir, "blob");
  for (const std::string& link : {prefsTmp, blob + ".tmp"}) {
    // Clears a leftover of an earlier run, since create_symlink throws if the name is taken.
    fs::remove(link);
    fs::create_symlink(victim, link);
  }
  PlayerPrefs::SetString("k", "v");
  PlayerPrefs::Save();
  files::WriteAtomic(blob, std::string("new content"));
  EXPECT_EQ(files::ReadText(victim), "precious");
  // The planted link is still a link: the save neither wrote through it nor put a file in its
  // place.
  EXPECT_TRUE(fs::is_symlink(prefsTmp));
  EXPECT_EQ(files::ReadText(blob), "new content");
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
  fs::remove(prefsTmp);
  fs::remove(blob + ".tmp");
  fs::remove(victim);
}

TEST_F(Storage, MovingAsideNeverReplacesAFile) {
  const std::string path = files::Join(Application::persistentDataPath(), "aside");
  std::vector<std::string> moved;
  for (const char* content : {"one", "two", "three"}) {
    files::WriteAtomic(path, std::string(content));
    // The same number is passed each time, so from the second round on the plain name is taken and
    // a suffix is needed: first none, then "-2", then "-3". TearDown removes all three.
    moved.push_back(files::MoveAside(path, 1700000000));
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_EQ(moved, (std::vector<std::string>{path + ".damaged-1700000000", path + ".damaged-1700000000-2",
                                             path + ".damaged-1700000000-3"}));
  EXPECT_EQ(files::ReadText(moved[0]), "one");
  EXPECT_EQ(files::ReadText(moved[2]), "three");
}

// Temporaries of a killed writer are cleared by the next holder of the
// directory; links and other files under similar names are left alone.
TEST_F(Storage, StaleTemporariesAreRemovedAndNothingElse) {
  const std::string dir = files::Join(Application::persistentDataPath(), "stale");
  fs::remove_all(dir);
  files::CreateDirectories(dir);
  // Only the first two count as temporaries, with ten letters or digits after ".tmp-". "short" has
  // five, and "keep.tmp" has no such ending at all.
  for (const char* name : {"data.tmp-abcdefghij", "prefs.json.tmp-0123456789", "keep.tmp-short", "keep.tmp", "data"})
    std::ofstream(files::Join(dir, name)) << "x";
  // The name fits the pattern of a temporary, so only its being a link keeps it from being
  // removed.
  fs::create_symlink("/etc/hostname", files::Join(dir, "link.tmp-ABCDEFGHIJ"));
  EXPECT_EQ(files::RemoveStaleTemporaries(dir), 2);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"data", "keep.tmp", "keep.tmp-short", "link.tmp-ABCDEFGHIJ"}));
  fs::remove_all(dir);
}

TEST_F(Storage, ReadsAreCappedBeforeReading) {
  const std::string path = files::Join(Application::persistentDataPath(), "big");
  files::WriteAtomic(path, std::string(100, 'x'));
  // The cap is inclusive: 100 bytes pass with a cap of 100 and throw with 99.
  EXPECT_EQ(files::ReadAll(path, 100).size(), 100u);
  EXPECT_THROW(files::ReadAll(path, 99), files::TooLarge);
  fs::remove(path);
}

// One game per data directory: a second process finds the lock taken, and
// gets it once the first lets go within its wait.
TEST_F(Storage, DataDirectoryLockIsExclusiveAcrossProcesses) {
  const std::string dir = files::Join(Application::persistentDataPath(), "locked-dir");
  files::CreateDirectories(dir);
  std::string error;
  ASSERT_EQ(DataDirLock::Acquire(dir, std::chrono::milliseconds(0), error), DataDirLock::Result::Acquired) << error;
  auto childTries = [&](int waitMs) {
    // The child starts as a copy of a process that already holds the lock, and its own Acquire
    // must still report Busy.
    pid_t child = fork();
    if (child == 0) {
      std::string e;
      auto r = DataDirLock::Acquire(dir, std::chrono::milliseconds(waitMs), e);
      // _exit skips the exit handlers and stream flushing copied from the parent, so the child
      // does not act as a second test run. The result travels as the exit status.
      _exit(static_cast<int>(r));
    }
    return child;
  };
  auto resultOf = [](pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and counts as Failed, so a crash cannot pass
    // for Busy or Acquired.
    return WIFEXITED(status) ? static_cast<DataDirLock::Result>(WEXITSTATUS(status)) : DataDirLock::Result::Failed;
  };
  EXPECT_EQ(resultOf(childTries(0)), DataDirLock::Result::Busy);
  // The child may wait 5000 ms and the lock is released after about 200, so it normally meets a
  // held lock first. The sleep only makes that likely; a child that starts late still ends with
  // Acquired.
  pid_t waiting = childTries(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  DataDirLock::Release();
  EXPECT_EQ(resultOf(waiting), DataDirLock::Result::Acquired);
  fs::remove_all(dir);
}

TEST_F(Storage, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  std::string path = files::Join(Application::persistentDataPath(), "blob");
  files::WriteAtomic(path, std::string(1000, 'x'));
  // Shorter than the first content, so any part of the old 1000 bytes left behind would show in
  // the read.
  files::WriteAtomic(path, std::string("short"));
  EXPECT_EQ(files::ReadText(path), "short");
  EXPECT_EQ(NamesStartingWith("blob"), std::vector<std::string>{"blob"});
}

TEST_F(Storage, FileErrorsAreTyped) {
  EXPECT_THROW(files::ReadAll("/nonexistent/dir/file"), IOError);
  if (geteuid() != 0) {  // root ignores permissions
    std::string dir = files::Join(Application::persistentDataPath(), "locked");
    files::CreateDirectories(dir);
    // Read and enter but no write: the directory can be listed, yet no file can be created in it.
    chmod(dir.c_str(), 0500);
    EXPECT_THROW(files::WriteAtomic(files::Join(dir, "f"), std::string("x")), AccessDenied);
    // Gives the owner write access back, so the directory can be used or removed later.
    chmod(dir.c_str(), 0700);
  }
  // The kernel refuses new files here even to root, so this failure is checked for every user.
  EXPECT_THROW(files::WriteAtomic("/proc/cragway-no-such-file", std::string("x")), IOError);
}

}  // namespace
