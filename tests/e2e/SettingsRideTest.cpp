// The settings panel's switches and keys, chosen in the menu and felt in the
// next ride of forest01: the ghost switch decides whether the stored ghost
// rides along, swapped pedals trade the on-screen pedals, a rebound key
// works its pedal.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/KeyBindings.h"
#include "core/Utility.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/KeyCode.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostManager.h"
#include "ghosts/GhostMetadata.h"
#include "level/KeyHintText.h"
#include "level/LevelManager.h"
#include "level/PedalButton.h"
#include "level/RideHud.h"
#include "level/RideOptions.h"
#include "level/UIScript.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;
namespace KeyCode = engine::KeyCode;

// Fixture for a trip from menu to ride: a test opens a settings tab, clicks, then calls Ride(), so
// a choice has to survive the scene change to be felt. Without the cleaning on both sides, one
// test's bindings or ghost would change the next one's ride.
class SettingsRide : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Clean();
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    // The harness goes before the world it clicks in, and the cleaning comes last, so that
    // whatever the teardown might still write goes too.
    harness.reset();
    WorldTest::TearDown();
    Clean();
  }
  static void Clean() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
    // remove_all on a folder that does not exist simply removes nothing, so this also works before
    // a ghost was stored.
    std::filesystem::remove_all(engine::files::Join(engine::Application::temporaryCachePath(), "ghosts"));
  }
  // The menu with the settings open at a tab.
  void OpenSettings(const std::string& tab) {
    engine::SceneManager::LoadSceneNow("Main");
    Frames(2);
    Click("Header/Settings");
    Click("Settings/Box/" + tab + " Tab");
  }
  // The ASSERT leaves only Click itself, not the calling test: after a missing or hidden object
  // the test goes on, and its later checks may fail as well. Look at the first path reported.
  void Click(const std::string& path) {
    GameObject* root = GameObject::Find("Menu Canvas");
    GameObject* g = root ? root->FindChild(path) : nullptr;
    ASSERT_TRUE(g && g->activeInHierarchy()) << path;
    harness->Click(*g);
  }
  // The next ride: forest01 with the rover, its interface up.
  LevelManager* Ride() {
    RideOptions::Install(false, false);
    const VehicleDescriptor* d = VehicleDescriptor::Find("rover");
    EXPECT_NE(d, nullptr);
    GameManager::SelectVehicle(d->vehicle);
    GameManager::SelectLevel(GameManager::settings().levels.front());
    engine::SceneManager::LoadSceneNow(GameManager::StartGame());
    LevelManager* level = GameObject::FindObjectOfType<LevelManager>();
    // Waits up to 200 frames for the interface, and not at all when no LevelManager was found; the
    // callers then stop at their own null check.
    for (int i = 0; i < 200 && level && !level->ui; ++i) Frames(1);
    EXPECT_TRUE(level && level->ui);
    return level;
  }
  // Vehicle and level are the ones Ride() picks, rover on forest01. A single sample is enough for
  // the ride to get its ghost player.
  static void StoreAGhost() {
    GhostFile track;
    track.Vehicle = "rover";
    track.Add(4, 8, 0, 0);
    GhostMetadata m;
    m.level = "forest01";
    m.personalBest = true;
    m.distance = 1;
    GhostManager::AddGhost(m, track);
  }
  std::unique_ptr<UiHarness> harness;
};

TEST_F(SettingsRide, TheGhostSwitchDecidesWhetherTheNextRideHasTheStoredGhost) {
  // The first pass is the control: it shows that the stored ghost does ride along by default,
  // without which its absence in the second pass would prove nothing.
  for (bool switchOff : {false, true}) {
    SCOPED_TRACE(switchOff ? "ghost switched off" : "ghost left on");
    // Needed in each pass: the click below flips the switch, so it turns the ghost off only when
    // starting from the default.
    Clean();
    StoreAGhost();
    OpenSettings("Game");
    if (switchOff) Click("Settings/Box/Pages/Game/Ghost/Switch");
    LevelManager* level = Ride();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(static_cast<bool>(level->ghostPlayer), !switchOff);
    EXPECT_TRUE(level->ghostRecorder) << "the ride is recorded either way";
  }
}

TEST_F(SettingsRide, SwappedPedalsTradeTheOnScreenPedalsInTheNextRide) {
  OpenSettings("Controls");
  Click("Settings/Box/Pages/Controls/Inverted Pedals/Switch");
  LevelManager* level = Ride();
  ASSERT_NE(level, nullptr);
  RideHud& hud = *level->ui->hud();
  const GameObject& left = *hud.leftPedal.get();
  // The point is taken from the pedal itself, so the test holds when the layout moves it.
  const engine::Vec2 p = UiHarness::ScreenCenterOf(left);
  harness->input().MovePointer(p);
  // Moving, pressing and releasing get a frame each, so that the input has been handled before
  // pedalInput() is read.
  Frames(1);
  harness->input().PointerDown(p);
  Frames(1);
  EXPECT_TRUE(level->pedalInput().go()) << "the left pedal drives";
  EXPECT_FALSE(level->pedalInput().stop());
  harness->input().PointerUp(p);
  Frames(1);
  EXPECT_FALSE(level->pedalInput().go());
}

TEST_F(SettingsRide, AReboundKeyWorksItsPedalAndAKeyGivenAwayLeavesTheOther) {
  OpenSettings("Controls");
  Click("Settings/Box/Pages/Controls/Gas Key/Key");
  // The click on the row makes it wait for a key, and the next key pressed becomes its binding;
  // hence the strict order of click, then key.
  harness->PressKey('w');
  Click("Settings/Box/Pages/Controls/Brake Key/Key");
  harness->PressKey(KeyCode::RightArrow);  // the gas's usual arrow, given to the brake
  Click("Settings/Box/Pages/Controls/Pause Key/Key");
  harness->PressKey(KeyCode::Space);
  LevelManager* level = Ride();
  ASSERT_NE(level, nullptr);
  // The ride's hints name the keys in force.
  std::vector<std::string> hints;
  for (KeyHintText* h : GameObject::FindObjectsOfType<KeyHintText>(true)) hints.push_back(h->Hint());
  // The hint gives the newly bound W and right arrow, while Esc is listed without having been
  // bound here.
  EXPECT_NE(std::find(hints.begin(), hints.end(), "W drives, \u2192 brakes. Esc or Space pauses."), hints.end());
  EXPECT_NE(std::find(hints.begin(), hints.end(), "Esc or Space: resume"), hints.end());
  struct Case {
    int key;
    bool go, stop;
  };
  // W drives as bound. The right arrow only brakes, so its new binding replaces its usual meaning.
  // D and A were not given away and still drive and brake beside the bound keys.
  const Case cases[] = {{'w', true, false}, {KeyCode::RightArrow, false, true}, {'d', true, false}, {'a', false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KeyBindings::KeyName(c.key));
    harness->input().Press(c.key);
    Frames(1);
    EXPECT_EQ(level->pedalInput().go(), c.go);
    EXPECT_EQ(level->pedalInput().stop(), c.stop);
    harness->input().Release(c.key);
    Frames(1);
    // Both pedals must be up again, or a held one would colour the next case.
    EXPECT_FALSE(level->pedalInput().go());
    EXPECT_FALSE(level->pedalInput().stop());
  }
  harness->PressKey(KeyCode::Space);
  EXPECT_TRUE(level->ride().paused) << "the bound pause key pauses";
  harness->PressKey('p');
  EXPECT_FALSE(level->ride().paused) << "and P, still a usual pause key, resumes";
}

}  // namespace
}  // namespace cragway::test
