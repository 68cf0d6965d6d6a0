// The tutorial in the real menu scene: which step the tutorials name for
// fixtures of the game state and the visible panels, where the instructor
// puts its hole and arrow at two screen sizes, and that only presses inside
// the hole reach the menu.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GameManager.h"
#include "core/Utility.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "menus/Instructor.h"
#include "menus/MenuScript.h"
#include "menus/ModalPanel.h"
#include "menus/PurchaseAlert.h"
#include "menus/Tutorial.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;
using engine::Vec2;

// Puts the game into a chosen state, moves through the menu by calls to MenuScript, and checks the
// step the Instructor names and displays, where its overlay sits and which clicks get through it.
// The usual order is scores first, then LoadMenu, then SelectLevel and further panels, then some
// frames so that the overlay can follow. Tests that go through several states call Restart between
// them, which replaces world and input; after that LoadMenu must run again, as it also fetches the
// `menu` pointer anew.
class TutorialTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetStorage();
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    harness.reset();
    // The test of the overlay's position changes the screen size, so the usual one is put back for
    // whatever runs next.
    engine::Screen::SetSize(1280, 720);
    WorldTest::TearDown();
    ResetStorage();
  }
  static void ResetStorage() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
  }
  // Has to follow every Restart before `menu` is used, since the old pointer belongs to the world
  // that was reset.
  void LoadMenu() {
    engine::SceneManager::LoadSceneNow("Main");
    menu = GameObject::FindObjectOfType<MenuScript>();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Instructor::instance(), nullptr);
    Frames(30);
  }
  GameObject* Find(const std::string& path) { return GameObject::Find("Menu Canvas")->FindChild(path); }
  // The path below the menu canvas of the step's control; "" for none.
  static std::string PathOf(const TutorialStep* step) {
    if (!step) return "";
    std::string path;
    // Climbs from the control to the root and stops at the object without a parent, so the
    // canvas's own name stays out. The result, such as "Level Summary/Box/Play", has the same form
    // as the paths Find takes.
    for (const GameObject* g = &step->gameObject(); g && g->parent(); g = g->parent())
      path = path.empty() ? g->name() : g->name() + "/" + path;
    return path;
  }
  void SelectLevel(const std::string& id) {
    // An identifier that matches no level selects nothing and reports nothing; the checks after it
    // would then see the previous panel.
    for (const Level& l : GameManager::settings().levels)
      if (l.identifier == id) menu->SelectLevel(l, false);
  }
  void OpenUpgrades() {
    const engine::Prefab* rover = engine::Prefab::Load("Vehicles/rover");
    ASSERT_NE(rover, nullptr);
    menu->SelectCar(*rover, {}, false);
  }
  // The centre of a rectangle in screen pixels.
  static Vec2 Centre(const GameObject& g) { return UiHarness::ScreenCenterOf(g); }
  // Corners 0 and 2 lie diagonally opposite, so their difference is width and height.
  static Vec2 ScreenSize(const GameObject& g) {
    engine::Vec3 c[4];
    g.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    return {c[2].x - c[0].x, c[2].y - c[0].y};
  }
  Instructor& instructor() { return *Instructor::instance(); }
  // A new world with new input (the old input goes first).
  void Restart() {
    harness.reset();
    engine::Runtime::Reset();
    harness = std::make_unique<UiHarness>();
  }

  std::unique_ptr<UiHarness> harness;
  MenuScript* menu = nullptr;
};

TEST_F(TutorialTest, TheTutorialsNameTheStepForTheGameStateAndThePanelsShown) {
  using Score = PlayerData::Score;
  const Score open = Score::NONE;
  const Score done(1.0f, true, 900, 60);
  // The difference from `done` decides steps: at the upgrades, a forest02 that is done ends the
  // tutorial, while one that was only tried still leads to the upgrades or the ride.
  const Score tried(0.4f, false, 300, 30);
  struct Case {
    const char* name;
    TextMap<Score> scores;
    int speed, power;   // fitted levels of upgrade slots 0 and 3
    const char* panel;  // "worlds", "summary", "cars", "upgrades" or "alert"
    const char* step;   // the control pointed at, "" for none
  };
  // With forest01 done and forest02 not, the fitted levels choose the control at the upgrades: 1
  // and 1 point to Row 0, 2 and 1 to Row 3, 2 and 2 to Play. A player with only a tried forest01
  // is sent straight to Play, without upgrades.
  const Case cases[] = {
      {"new player on the worlds", {{"forest01", open}}, 1, 1, "worlds", ""},
      {"new player at the summary", {{"forest01", tried}}, 1, 1, "summary", "Level Summary/Box/Play"},
      {"new player in the garage", {{"forest01", tried}}, 1, 1, "cars", "Car Panel/Select"},
      {"new player at the upgrades", {{"forest01", tried}}, 1, 1, "upgrades", "Upgrade Panel/Play"},
      {"second level open: upgrade the speed", {{"forest01", done}, {"forest02", open}}, 1, 1, "upgrades",
       "Upgrade Panel/Rows/Row 0/Up"},
      {"speed upgraded: the power", {{"forest01", done}, {"forest02", tried}}, 2, 1, "upgrades",
       "Upgrade Panel/Rows/Row 3/Up"},
      {"both upgraded: ride", {{"forest01", done}, {"forest02", tried}}, 2, 2, "upgrades", "Upgrade Panel/Play"},
      {"an upgrade to buy", {{"forest01", done}, {"forest02", open}}, 1, 1, "alert", "Purchase Alert/Box/Buy"},
      {"second level in the garage", {{"forest01", done}, {"forest02", open}}, 1, 1, "cars", "Car Panel/Select"},
      {"second level done", {{"forest01", done}, {"forest02", done}}, 1, 1, "upgrades", ""},
      {"second level opened by the first", {{"forest01", done}}, 1, 1, "summary", "Level Summary/Box/Play"},
      {"both levels done at the summary", {{"forest01", done}, {"forest02", done}}, 1, 1, "summary", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStorage();
    // Drops what the case before left in memory, before the new state is written.
    Restart();
    GameManager::setBestScores(c.scores);
    // The available level is set along with the fitted one below, so that no slot has more fitted
    // than it has available.
    GameManager::SetAvailableUpgradeLevel("rover", 0, c.speed);
    GameManager::SetAvailableUpgradeLevel("rover", 3, c.power);
    GameManager::SetUpgradeLevel("rover", 0, c.speed, false);
    GameManager::SetUpgradeLevel("rover", 3, c.power, false);
    GameManager::Save();
    // A second restart after Save makes the menu start from the stored state, as it would for a
    // returning player.
    Restart();
    LoadMenu();
    const std::string panel = c.panel;
    // Without an entry for forest02 the first level is chosen. So the case where forest01 is done
    // but forest02 has no entry looks at the summary of forest01 and still expects its Play
    // button.
    if (panel != "worlds") SelectLevel(c.scores.find("forest02") ? "forest02" : "forest01");
    // The panels build on one another: the garage needs a confirmed level, the upgrades a chosen
    // car, and the alert is switched on over the upgrades.
    if (panel == "cars" || panel == "upgrades" || panel == "alert") menu->ConfirmLevel(false);
    if (panel == "upgrades" || panel == "alert") OpenUpgrades();
    if (panel == "alert") menu->purchaseAlert->gameObject().SetActive(true);
    // NextStep is asked at once and shows the choice alone; lastStep is read 30 frames later and
    // shows what the overlay took up.
    EXPECT_EQ(PathOf(instructor().NextStep()), c.step);
    Frames(30);
    EXPECT_EQ(PathOf(instructor().lastStep()), c.step) << "and the instructor shows it";
    EXPECT_EQ(instructor().showing(), std::string(c.step) != "");
  }
}

TEST_F(TutorialTest, TheHoleAndTheArrowSitOnTheStepsControlAtTwoScreenSizes) {
  struct Case {
    int width, height;
    float summaryX;  // where the level summary's box is placed
    float arrowScale;
  };
  // The first two sizes have the same shape at different scales, 1024 x 768 is narrower. Moving
  // the box by -450 brings its Play button to the left of the screen's centre, which turns the
  // arrow round.
  const Case cases[] = {{1280, 720, 0, 1}, {1920, 1080, 0, 1}, {1280, 720, -450, -1}, {1024, 768, -450, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.summaryX));
    ResetStorage();
    Restart();
    // Set before the scene loads, so that the canvas is laid out for this size from the start.
    engine::Screen::SetSize(c.width, c.height);
    GameManager::setBestScores({{"forest01", PlayerData::Score(0.4f, false, 300, 30)}});
    LoadMenu();
    Find("Level Summary/Box")->GetComponent<engine::RectTransform>()->setAnchoredPosition({c.summaryX, 0});
    SelectLevel("forest01");
    Frames(30);
    GameObject* play = Find("Level Summary/Box/Play");
    // The measurements below mean something only if the overlay points at this button, so the test
    // stops here otherwise.
    ASSERT_EQ(instructor().lastStep(), play->GetComponent<TutorialStep>());
    const Vec2 target = Centre(*play);
    const Vec2 hole = Centre(instructor().clearMask->gameObject());
    EXPECT_NEAR(hole.x, target.x, 0.5f);
    EXPECT_NEAR(hole.y, target.y, 0.5f);
    const float diameter = play->GetComponent<TutorialStep>()->screenSize();
    EXPECT_NEAR(ScreenSize(instructor().clearMask->gameObject()).x, diameter, 0.5f);
    EXPECT_GT(diameter, ScreenSize(*play).x) << "the hole is wider than the button";
    EXPECT_EQ(instructor().arrowPosition->transform().localScale().x, c.arrowScale)
        << "the arrow comes from the side of the screen's centre";
    // The arrow's tip is at the hole's edge on that side.
    const Vec2 arrow = instructor().arrowOffset->transform().position().xy();
    // Scale 1 puts the tip on the left edge of the hole, -1 on the right. With a target at x = 300
    // and a diameter of 100 the tip is at 250 or at 350.
    EXPECT_NEAR(arrow.x, target.x - c.arrowScale * diameter / 2, 0.5f);
  }
}

TEST_F(TutorialTest, OnlyPressesInsideTheHoleReachTheMenu) {
  GameManager::setBestScores({{"forest01", PlayerData::Score(0.4f, false, 300, 30)}});
  LoadMenu();
  SelectLevel("forest01");
  Frames(30);
  ASSERT_TRUE(instructor().showing());
  // Back is visible and active but lies outside the hole around Play, so the overlay receives this
  // click.
  harness->Click(*Find("Level Summary/Box/Back"));
  Frames(5);
  EXPECT_TRUE(menu->levelSummaryPanel->activeSelf()) << "the overlay takes a press beside the hole";
  harness->Click(*Find("Level Summary/Box/Play"));
  Frames(5);
  EXPECT_EQ(menu->current(), menu->carPanel.get()) << "a press in the hole reaches the button";
  Frames(30);
  EXPECT_EQ(PathOf(instructor().lastStep()), "Car Panel/Select") << "the next step after the navigation";

  // A dialog over the menu: the overlay gives way, so the dialog can be answered.
  bool answered = false;
  ModalPanel::Options o;
  o.message = "A question";
  o.yes = [&answered](ModalPanel& p) {
    answered = true;
    // The dialog is closed by its own answer. Only then can the overlay return, which the last
    // check waits for.
    p.Dismiss();
  };
  ModalPanel::instance()->Show(o);
  Frames(40);
  EXPECT_FALSE(instructor().showing());
  harness->Click(ModalPanel::instance()->yesButton->gameObject());
  EXPECT_TRUE(answered);
  Frames(40);
  EXPECT_EQ(PathOf(instructor().lastStep()), "Car Panel/Select") << "and comes back after it";
}

TEST_F(TutorialTest, TriggeringAgainOnTheSameStepLeavesTheOverlayAlone) {
  GameManager::setBestScores({{"forest01", PlayerData::Score(0.4f, false, 300, 30)}});
  LoadMenu();
  SelectLevel("forest01");
  // Long enough for the entry animation to end; the ASSERT on the state makes sure that the
  // triggers below meet a settled overlay.
  Frames(60);
  engine::Animator& animator = *GameObject::Find("Instructor")->GetComponent<engine::Animator>();
  ASSERT_EQ(animator.GetCurrentAnimatorStateInfo().name, "shown");
  Instructor::Trigger();
  Instructor::Trigger();
  // Two frames are enough to see the state leave "shown" if a trigger had restarted the animation;
  // waiting longer could miss it, as the overlay might have settled again.
  Frames(2);
  EXPECT_EQ(animator.GetCurrentAnimatorStateInfo().name, "shown") << "no exit and enter";

  // The tutorial off in the configuration: nothing is shown.
  RemoteConfiguration off;
  off.tutorialEnabled = false;
  struct Fixed final : IRemoteConfigurationSource {
    RemoteConfiguration c;
    RemoteConfiguration remoteConfiguration() const override { return c; }
  };
  Restart();
  auto fixed = std::make_shared<Fixed>();
  fixed->c = off;
  // Registered after the restart and before the scene loads, so the tutorial is already off when
  // the menu starts.
  GameServices::SetRemoteConfiguration(fixed);
  LoadMenu();
  SelectLevel("forest01");
  Frames(30);
  EXPECT_FALSE(instructor().showing());
  // The same click beside the hole that the overlay swallows in the test before; with the tutorial
  // off it closes the summary.
  harness->Click(*Find("Level Summary/Box/Back"));
  Frames(5);
  EXPECT_FALSE(menu->levelSummaryPanel->activeSelf()) << "every control can be pressed";
}

}  // namespace
}  // namespace cragway::test
