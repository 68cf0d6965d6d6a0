// Start-up in-process: the start-up scene brings the services up and opens
// the first real scene — the first level with the free vehicle for a player
// whose first level is not completed (new or not), the menu otherwise — and
// then removes itself; the scene loader stays for the run.

#include <gtest/gtest.h>

#include <optional>

#include "core/GameManager.h"
#include "core/Intro.h"
#include "core/SceneLoader.h"
#include "core/Utility.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "level/LevelManager.h"
#include "level/UIScript.h"
#include "menus/MenuScript.h"
#include "services/AudioManager.h"
#include "services/AudioManagerImpl.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

// Fixture for start-up runs. With the data file and the preferences removed, a test begins as a
// new player unless it calls SaveFirstLevel() before Boot().
class Startup : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
  }
  void TearDown() override {
    WorldTest::TearDown();
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
  }
  // Boots (asking for `request` when given) and returns the active scene's
  // name once start-up is over.
  std::string Boot(std::optional<Intro::StartRequest> request = std::nullopt) {
    // The request has to reach Intro before the first frame runs, since start-up proceeds with the
    // frames stepped below.
    engine::SceneManager::LoadSceneNow("Intro");
    if (request) {
      Intro* intro = engine::GameObject::FindObjectOfType<Intro>(true);
      // EXPECT with a null check, because gtest's fatal assertions can't be used in a function
      // that returns a value.
      EXPECT_NE(intro, nullptr);
      if (intro) intro->RequestStart(*request);
    }
    // Start-up counts as over when Intro is gone; the limit of 600 frames, ten seconds at 60 a
    // second, keeps a stuck start from hanging the run.
    for (int i = 0; i < 600 && engine::GameObject::FindObjectOfType<Intro>(true); ++i) Frames(1);
    EXPECT_EQ(engine::GameObject::FindObjectOfType<Intro>(true), nullptr) << "the start-up screen stayed";
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active ? active->name() : "";
  }
  // Call it before Boot(), which picks the scene from the stored progress. A score already there
  // is replaced, and the save comes before the reset, so the profile is on disk whatever the reset
  // clears.
  static void SaveFirstLevel(bool completed) {
    auto scores = GameManager::bestScores();
    scores.insert_or_assign("forest01", PlayerData::Score(completed ? 1.0f : 0.4f, completed, 120, 40));
    GameManager::setBestScores(scores);
    GameManager::Save();
    engine::Runtime::Reset();
  }
};

TEST_F(Startup, NewPlayerLandsInTheFirstLevelWithTheFreeVehicle) {
  EXPECT_EQ(Boot(), "forest01");
  ASSERT_NE(GameManager::level(), nullptr);
  EXPECT_EQ(GameManager::level()->identifier, "forest01");
  ASSERT_NE(GameManager::vehicle(), nullptr);
  EXPECT_EQ(GameManager::vehicle()->identifier, "rover");
  auto* level = engine::GameObject::FindObjectOfType<LevelManager>();
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->car);
  EXPECT_NE(SceneLoader::Find(), nullptr);
  // The cast gives null if another implementation of AudioManager is in place.
  EXPECT_NE(dynamic_cast<AudioManagerImpl*>(&AudioManager::Instance()), nullptr)
      << "start-up hands the audio template to the audio service";
}

TEST_F(Startup, PlayerWithTheFirstLevelCompletedLandsInTheMenu) {
  SaveFirstLevel(true);
  EXPECT_EQ(Boot(), "Main");
  EXPECT_NE(SceneLoader::Find(), nullptr);
}

// A score of 0.4 exists here, so the choice must rest on the completed flag and not on whether a
// score is stored.
TEST_F(Startup, OldProfileWithoutTheFirstLevelCompletedStillStartsDriving) {
  SaveFirstLevel(false);
  EXPECT_EQ(Boot(), "forest01");
}

// The profile is new, so without the request this would be forest01 with the rover.
TEST_F(Startup, RequestedLevelAndVehicleAreStarted) {
  EXPECT_EQ(Boot(Intro::StartRequest{"forest03", "sprinter"}), "forest03");
  ASSERT_NE(GameManager::vehicle(), nullptr);
  EXPECT_EQ(GameManager::vehicle()->identifier, "sprinter");
}

TEST_F(Startup, AfterARideThePlayerCanRideAgainOrGoOn) {
  ASSERT_EQ(Boot(), "forest01");
  // Waits for a level with its interface, then ends the ride by giving up, so no driving is
  // needed. It returns nothing, which allows ASSERT inside, and hands the level out through its
  // parameter. The search is repeated each frame because the scene may still be changing.
  auto ended = [&](LevelManager*& level) {
    level = nullptr;
    for (int i = 0; i < 300 && !(level && level->ui); ++i) {
      Frames(1);
      level = engine::GameObject::FindObjectOfType<LevelManager>();
    }
    ASSERT_TRUE(level && level->ui);
    level->ui->GiveUp();
    EXPECT_FALSE(level->playing());
  };
  LevelManager* first = nullptr;
  ended(first);
  // Taken before the restart: the Ref turns false once the level is destroyed, which the raw
  // pointer could not show.
  engine::Ref<LevelManager> old(first);
  first->ui->Restart(false);
  for (int i = 0; i < 120 && old; ++i) Frames(1);
  EXPECT_FALSE(old) << "the level was not reloaded";
  LevelManager* second = nullptr;
  ended(second);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "forest01");

  // This leads to the menu, not straight into a ride; the menu target tells where the menu should
  // open.
  second->ui->NextLevel();
  MenuScript* menu = nullptr;
  for (int i = 0; i < 120 && !menu; ++i) {
    Frames(1);
    menu = engine::GameObject::FindObjectOfType<MenuScript>();
  }
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GameManager::menuTarget(), MenuTarget::NextLevel);
  Frames(2);
  // Placed on the next level, which was played: its summary is up.
  ASSERT_TRUE(menu->levelSummaryPanel && menu->levelSummaryPanel->activeSelf());
  // Confirming must come before StartGame(): it leads from the level summary to the choice of car.
  menu->ConfirmLevel();
  EXPECT_EQ(menu->current(), menu->carPanel.get());
  menu->StartGame();
  for (int i = 0; i < 120 && engine::GameObject::FindObjectOfType<MenuScript>(); ++i) Frames(1);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "forest01");  // not completed yet: still the next
  EXPECT_NE(engine::GameObject::FindObjectOfType<LevelManager>(), nullptr);
}

}  // namespace
}  // namespace cragway::test
