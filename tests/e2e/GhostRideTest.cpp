// Ghost rides end to end: an autopilot ride of forest01 is recorded and
// stored; in the next ride its ghost follows that track and fades with its
// distance to the player; with ghosts switched off nothing is shown but the
// ride is still recorded and stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/GameManager.h"
#include "core/Utility.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Material.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "ghosts/GhostManager.h"
#include "ghosts/GhostVehicle.h"
#include "level/LevelManager.h"
#include "level/RideOptions.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

class GhostRide : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Clean();
  }
  void TearDown() override {
    WorldTest::TearDown();
    Clean();
  }
  static void Clean() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
    std::filesystem::remove_all(engine::files::Join(engine::Application::temporaryCachePath(), "ghosts"));
  }

  // Starts forest01 with `vehicle` under the built-in driver.
  LevelManager* StartRide(const std::string& vehicle) {
    RideOptions::Install(true, false);
    const VehicleDescriptor* d = VehicleDescriptor::Find(vehicle);
    EXPECT_NE(d, nullptr);
    GameManager::SelectVehicle(d->vehicle);
    GameManager::SelectLevel(GameManager::settings().levels.front());
    engine::SceneManager::LoadSceneNow(GameManager::StartGame());
    return engine::GameObject::FindObjectOfType<LevelManager>();
  }

  // Runs frames until the ride is over; `each` sees every frame.
  template <class F>
  void RideToTheEnd(LevelManager* level, F each) {
    engine::Ref<LevelManager> ref = level;
    for (int i = 0; i < 20000 && ref && ref->playing(); ++i) {
      Frames(1);
      if (ref) each(*ref);
    }
    ASSERT_TRUE(ref);
    EXPECT_FALSE(ref->playing()) << "the ride did not end";
  }
};

TEST_F(GhostRide, SecondRideRacesTheFirstRidesGhost) {
  // First ride: note where the chassis was after every fixed step. The
  // recorder samples at a step's start, so step F sees the pose after F - 1.
  LevelManager* first = StartRide("rover");
  ASSERT_NE(first, nullptr);
  std::map<int64_t, engine::Vec3> truth;
  RideToTheEnd(first, [&](LevelManager& l) {
    if (GhostVehicleRecorder* r = l.ghostRecorder.get(); r && r->enabled()) truth[r->frame] = r->position();
  });
  EXPECT_EQ(first->improvement, PlayerData::Score::Improvement::Distance);
  auto stored = GhostManager::GetGhost("forest01");
  ASSERT_TRUE(stored) << "an improved ride is stored as the level's ghost";
  auto meta = GhostManager::GetMetadata("forest01");
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->personalBest);
  EXPECT_EQ(meta->distance, 240);

  // Every sample of the stored track lies where the chassis was at that step
  // (to the grid's hundredth, while the vehicle moved slowly enough that no
  // remainder was carried).
  {
    GhostFile t = *stored;
    GhostPosition p{t.OriginX, t.OriginY, t.OriginR};
    int64_t frame = 0;
    int checked = 0;
    while (auto s = t.Get()) {
      p = p + GhostPosition{(*s)[1], (*s)[2], (*s)[3]};
      frame += (*s)[0];
      auto it = truth.find(frame - 1);
      if (it == truth.end()) continue;
      if (std::abs((*s)[1]) == 127 || std::abs((*s)[2]) == 127) continue;  // limited: a remainder follows
      EXPECT_NEAR(p.position().x, it->second.x, 0.0101) << "frame " << frame;
      EXPECT_NEAR(p.position().y, it->second.y, 0.0101) << "frame " << frame;
      ++checked;
    }
    EXPECT_GT(checked, 100);
  }

  // Second ride with another vehicle: the ghost runs the stored track.
  LevelManager* second = StartRide("hauler");
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->ghostPlayer) << "the stored ghost is raced against";
  EXPECT_EQ(second->ghostPlayer->gameObject().name(), "Ghost");
  EXPECT_EQ(second->ghostPlayer->file.Vehicle, "rover");
  int posesChecked = 0, alphasChecked = 0;
  float maxAlpha = 0;
  RideToTheEnd(second, [&](LevelManager& l) {
    GhostVehiclePlayer* g = l.ghostPlayer.get();
    if (!g) return;
    if (g->enabled() && g->frame > 0 && g->chassisBody) {
      engine::Vec2 body = g->chassisBody->position();
      EXPECT_NEAR(body.x, g->track.restoredPosition.x, 1e-3) << "step " << g->frame;
      EXPECT_NEAR(body.y, g->track.restoredPosition.y, 1e-3) << "step " << g->frame;
      ++posesChecked;
    }
    if (l.racing() && g->renderer() && l.ghostRecorder) {
      float d = engine::Vec3::Distance(g->position(), l.ghostRecorder->position());
      float expected = std::clamp(d / 5.0f, 0.0f, 0.8f);
      EXPECT_NEAR(g->renderer()->alpha, expected, 1e-4);
      ASSERT_FALSE(g->renderer()->ghostMaterials.empty());
      EXPECT_NEAR(g->renderer()->ghostMaterials[0]->GetFloat("_Alpha"), expected, 1e-4);
      maxAlpha = std::max(maxAlpha, expected);
      ++alphasChecked;
    }
  });
  EXPECT_GT(posesChecked, 500);
  EXPECT_GT(alphasChecked, 500);
  EXPECT_GT(maxAlpha, 0.0f) << "the vehicles drove apart at some point";
}

TEST_F(GhostRide, GhostsOffShowsNoneButStillRecordsAndStores) {
  engine::PlayerPrefs::SetInt("GhostEnabled", 0);
  // A stored ghost exists but must not be shown.
  GhostFile old;
  old.Vehicle = "rover";
  old.Add(4, 8, 0, 0);
  GhostMetadata m;
  m.level = "forest01";
  m.personalBest = true;
  m.distance = 1;
  GhostManager::AddGhost(m, old);

  LevelManager* level = StartRide("rover");
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(level->ghostPlayer);
  EXPECT_EQ(engine::GameObject::Find("Ghost"), nullptr);
  ASSERT_TRUE(level->ghostRecorder) << "the ride is still recorded";
  RideToTheEnd(level, [](LevelManager&) {});
  EXPECT_EQ(level->improvement, PlayerData::Score::Improvement::Distance);
  auto stored = GhostManager::GetMetadata("forest01");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->distance, 240) << "the improved ride replaced the old ghost";
  auto track = GhostManager::GetGhost("forest01");
  ASSERT_TRUE(track);
  EXPECT_GT(track->data.size(), 400u);
}

}  // namespace
}  // namespace cragway::test
