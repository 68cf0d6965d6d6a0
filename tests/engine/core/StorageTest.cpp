// Settings store and file helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"

using namespace engine;

namespace {

class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerPrefs::Reload();
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Save();
  }
};

TEST_F(Storage, PrefsSurviveARestart) {
  PlayerPrefs::SetInt("music_on", 1);
  PlayerPrefs::SetFloat("volume", 0.25f);
  PlayerPrefs::SetString("language", "hi");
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
  for (size_t cut : {full.size() / 2, size_t{1}, size_t{0}}) {
    {
      std::ofstream out(path, std::ios::trunc | std::ios::binary);
      out << full.substr(0, cut);
    }
    PlayerPrefs::Reload();
    LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1) << "cut at " << cut;
    EXPECT_EQ(log.count(LogLevel::Error), 1u) << "cut at " << cut;
    PlayerPrefs::SetInt("a", 5);  // still usable
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 5);
  }
}

TEST_F(Storage, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  std::string path = files::Join(Application::persistentDataPath(), "blob");
  files::WriteAtomic(path, std::string(1000, 'x'));
  files::WriteAtomic(path, std::string("short"));
  EXPECT_EQ(files::ReadText(path), "short");
  EXPECT_FALSE(files::Exists(path + ".tmp"));
}

TEST_F(Storage, FileErrorsAreTyped) {
  EXPECT_THROW(files::ReadAll("/nonexistent/dir/file"), IOError);
  if (geteuid() != 0) {  // root ignores permissions
    std::string dir = files::Join(Application::persistentDataPath(), "locked");
    files::CreateDirectories(dir);
    chmod(dir.c_str(), 0500);
    EXPECT_THROW(files::WriteAtomic(files::Join(dir, "f"), std::string("x")), AccessDenied);
    chmod(dir.c_str(), 0700);
  }
  EXPECT_THROW(files::WriteAtomic("/proc/cragway-no-such-file", std::string("x")), IOError);
}

}  // namespace
