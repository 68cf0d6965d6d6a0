// Ghost storage: one ghost per level in the cache, downloads of named rides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "ghosts/FileDownload.h"
#include "ghosts/GhostManager.h"
#include "tests/support/TestEnvironment.h"

using namespace cragway;

namespace {

// Serves files from a map of address → bytes; counts requests.
class FakeDownloads : public IFileDownload {
 public:
  // Calls done before returning, so a test can check the stored ghost straight after AddMetadata
  // without running frames. An address that is not in the map reports failure through an empty
  // optional.
  void DownloadFile(const std::string& url, std::function<void(std::optional<std::string>)> done) override {
    // Counted before the lookup, so failed downloads show up in the count too. The number also
    // gives each served file its own name.
    ++requests;
    auto it = files.find(url);
    if (it == files.end()) {
      done(std::nullopt);
      return;
    }
    std::string path = engine::files::Join(engine::Application::temporaryCachePath(), "dl" + std::to_string(requests));
    engine::files::WriteAtomic(path, it->second);
    done(path);
  }
  std::map<std::string, std::vector<uint8_t>> files;
  int requests = 0;
};

GhostFile Track(const std::string& vehicle, int samples) {
  GhostFile f;
  f.Vehicle = vehicle;
  for (int i = 0; i < samples; ++i) f.Add(4, 8, 0, 0);
  return f;
}

// An empty url makes the player's own ride: no address is set and personalBest is true. Only the
// first byte of the ride identifier varies, which is enough to make two rides differ.
GhostMetadata Meta(const std::string& level, uint8_t rideByte, const std::string& url = {}) {
  GhostMetadata m;
  m.level = level;
  m.ride.bytes[0] = rideByte;
  if (!url.empty()) m.url = url;
  m.distance = 120;
  m.personalBest = url.empty();
  return m;
}

class GhostStorage : public cragway::test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The cache is a real directory on disk, so ghosts stored by an earlier test would still be
    // found here. It must be emptied before the test stores its own.
    std::filesystem::remove_all(engine::files::Join(engine::Application::temporaryCachePath(), "ghosts"));
    fake = std::make_shared<FakeDownloads>();
    FileDownloads::Set(fake);
  }
  // Shared with FileDownloads, so that the test can add files and read the request count while the
  // manager uses the same object.
  std::shared_ptr<FakeDownloads> fake;
};

TEST_F(GhostStorage, StoredRideReadsBackWithItsOwnCursor) {
  GhostFile track = Track("rover", 3);
  GhostManager::AddGhost(Meta("forest01", 1), track);
  auto meta = GhostManager::GetMetadata("forest01");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->distance, 120);
  // Reading a track moves the cursor of its GhostFile. The second round would find no samples if
  // GetGhost handed out the object that the first round had read to its end.
  for (int round = 0; round < 2; ++round) {
    auto g = GhostManager::GetGhost("forest01");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Vehicle, "rover");
    int n = 0;
    while (g->Get()) ++n;
    EXPECT_EQ(n, 3) << "each call reads the file afresh";
  }
  EXPECT_FALSE(GhostManager::GetGhost("forest02"));
  EXPECT_FALSE(GhostManager::GetMetadata("forest02"));
}

TEST_F(GhostStorage, NamedRideIsDownloadedOnlyWhenNotAlreadyHere) {
  GhostFile mine = Track("rover", 1);
  GhostManager::AddGhost(Meta("forest01", 7), mine);
  // The served track names another vehicle than the stored one, so the Vehicle field shows which
  // of the two is in the cache.
  fake->files["https://svc/ghost/7"] = Track("sprinter", 2).bytes();

  GhostManager::AddMetadata(Meta("forest01", 7, "https://svc/ghost/7"));
  EXPECT_EQ(fake->requests, 0) << "same ride with its track present";
  EXPECT_EQ(GhostManager::GetGhost("forest01")->Vehicle, "rover");

  // The address is the same as before and only the ride differs: it is the ride identifier that
  // decides whether a download is needed.
  GhostManager::AddMetadata(Meta("forest01", 8, "https://svc/ghost/7"));
  EXPECT_EQ(fake->requests, 1) << "another ride";
  EXPECT_EQ(GhostManager::GetGhost("forest01")->Vehicle, "sprinter");
  EXPECT_EQ(GhostManager::GetMetadata("forest01")->ride.bytes[0], 8);

  // Removes the track but leaves the metadata. A matching ride identifier alone must not count as
  // having the ghost.
  std::filesystem::remove(GhostManager::directory() + "/forest01.ghost");
  GhostManager::AddMetadata(Meta("forest01", 8, "https://svc/ghost/7"));
  EXPECT_EQ(fake->requests, 2) << "the track was deleted";
  EXPECT_TRUE(GhostManager::GetGhost("forest01"));
}

TEST_F(GhostStorage, FailedDownloadLeavesTheStoredGhost) {
  GhostFile mine = Track("rover", 1);
  GhostManager::AddGhost(Meta("forest01", 1), mine);
  GhostManager::AddMetadata(Meta("forest01", 2, "https://svc/missing"));
  EXPECT_EQ(fake->requests, 1);
  // The old ride is still named, so new metadata may replace the stored one only once its track
  // has arrived. Otherwise the metadata would describe ride 2 beside the track of ride 1.
  EXPECT_EQ(GhostManager::GetMetadata("forest01")->ride.bytes[0], 1);
  EXPECT_EQ(GhostManager::GetGhost("forest01")->Vehicle, "rover");
}

TEST_F(GhostStorage, DamagedFilesYieldNoGhostAndNoCrash) {
  GhostFile mine = Track("rover", 1);
  GhostManager::AddGhost(Meta("forest03", 1), mine);
  const std::string dir = GhostManager::directory();
  {
    // The literal is split because "a" and "b" are hex digits and would be read as part of the
    // \x09 escape. The length claims nine characters and two follow.
    std::ofstream(dir + "/forest04.ghost", std::ios::binary) << "GHO\x02\x09" "ab";  // cut in the vehicle
    std::ofstream(dir + "/forest04.meta", std::ios::binary) << "not a stream";
    std::ofstream(dir + "/forest05.ghost", std::ios::binary) << "PK\x03\x04 foreign file";
  }
  engine::LogCapture log;
  EXPECT_FALSE(GhostManager::GetGhost("forest04"));
  EXPECT_FALSE(GhostManager::GetMetadata("forest04"));
  EXPECT_FALSE(GhostManager::GetGhost("forest05"));
  // Three lookups fail but two errors are logged. ReadBytes throws for the track cut in its
  // header, while a file with a foreign magic is just left invalid.
  EXPECT_EQ(log.count(engine::LogLevel::Error), 2u);
}

TEST_F(GhostStorage, LevelIdentifiersFromOutsideMustBePlainNames) {
  // Level identifiers become file names, so separators of both kinds, a leading dot, control
  // characters and the empty string are refused. Inner dots, dashes and underscores are allowed,
  // as "a-b_c.2" shows.
  for (const char* bad : {"../escape", "a/b", ".hidden", "", "x\\y", "lvl\n"}) {
    EXPECT_FALSE(GhostManagerImpl::IsPlainName(bad)) << bad;
    engine::LogCapture log;
    GhostManager::AddMetadata(Meta(bad, 1, "https://svc/ghost/1"));
    // The refusal comes before the download, so a bad identifier causes no request at all.
    EXPECT_EQ(fake->requests, 0);
    EXPECT_TRUE(log.contains(engine::LogLevel::Error, "not a plain level identifier"));
  }
  EXPECT_TRUE(GhostManagerImpl::IsPlainName("forest01"));
  EXPECT_TRUE(GhostManagerImpl::IsPlainName("a-b_c.2"));
  std::error_code ec;
  // The ghosts directory lies directly in the cache path, so "../escape" would have put its track
  // exactly here.
  EXPECT_FALSE(std::filesystem::exists(engine::files::Join(engine::Application::temporaryCachePath(), "escape.ghost"), ec));
}

TEST_F(GhostStorage, LocalFileAddressesAreServedWithoutTheOnlineClient) {
  FileDownloads::Set(nullptr);
  std::string source = engine::files::Join(engine::Application::temporaryCachePath(), "shared.ghost");
  GhostFile other = Track("hauler", 5);
  other.Save(source);
  GhostManager::AddMetadata(Meta("forest06", 3, "file://" + source));
  auto g = GhostManager::GetGhost("forest06");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Vehicle, "hauler");
  GhostManager::AddMetadata(Meta("forest07", 3, "https://elsewhere/x.ghost"));
  EXPECT_FALSE(GhostManager::GetGhost("forest07"));
}

}  // namespace
