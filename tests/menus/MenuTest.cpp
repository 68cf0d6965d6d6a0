// The menu scene "Main" driven the way a player drives it: pointer clicks
// on its controls and key presses, through the real scene and game manager.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/Utility.h"
#include "core/VehicleIdentity.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/render/Camera.h"
#include "engine/input/KeyCode.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "core/GameServices.h"
#include "menus/Garage.h"
#include "menus/MenuScript.h"
#include "menus/ModalPanel.h"
#include "menus/PurchaseAlert.h"
#include "menus/VehiclePreview.h"
#include "menus/MenuWidgets.h"
#include "menus/WorldPanel.h"
#include "services/Localization.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;
namespace KeyCode = engine::KeyCode;

// Plays the menu scene through its own widgets: a test seeds GameManager with scores, prices or
// balances, loads "Main", sends clicks and keys through the harness, lets frames pass, and then
// reads back both the widgets and the game state. Services that a test replaces have to be set
// before LoadMenu, which installs the configuration without the tutorial only where none is set
// yet. Stored data is emptied around each test, because progress and purchases would otherwise
// carry over. Controls are found by their path below "Menu Canvas", and a path that leads nowhere
// counts as not active.
bool Active(const GameObject* g) { return g && g->activeInHierarchy(); }

// An online service whose gem purchases wait until the test answers them.
struct PendingShop final : IOnlineClient {
  // Callbacks in the order of the purchases. The test calls one with true to grant the purchase or
  // with false to refuse it; until then the purchase stays open.
  std::vector<std::function<void(bool)>> waiting;
  void BuyLevel(const std::string&, const Price&) override {}
  void BuyVehicle(const std::string&, std::function<void(bool)> callback) override {
    // A purchase without a callback is dropped, so the entries in `waiting` can be called without
    // a check.
    if (callback) waiting.push_back(std::move(callback));
  }
  void SendRide(const RideUpload&, GhostBytesSource) override {}
  void Auth(const nlohmann::json&) override {}
};

// The menu's own workings, without the tutorial's overlay over them
// (TutorialTest drives the menu with it).
struct NoTutorial final : IRemoteConfigurationSource {
  // Leaves the other settings at the defaults of RemoteConfiguration and changes just the one that
  // would cover the menu.
  RemoteConfiguration remoteConfiguration() const override {
    RemoteConfiguration c;
    c.tutorialEnabled = false;
    return c;
  }
};

class MenuTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Without this the scores, gems and vehicles saved by an earlier test would decide which
    // levels are open and where the focus starts.
    ResetStorage();
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    // The harness goes while the world it feeds input to still stands; the base class takes that
    // world down next.
    harness.reset();
    WorldTest::TearDown();
    ResetStorage();
    // The quit request belongs to the application and not to the scene, so it would outlive this
    // test and be seen by the next one.
    engine::Application::clearQuit();
  }
  static void ResetStorage() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
  }
  void LoadMenu() {
    // A test that needs its own configuration sets it first, as the sneak peek test does, and this
    // check leaves it in place.
    if (!engine::Services::IsSet<IRemoteConfigurationSource>())
      GameServices::SetRemoteConfiguration(std::make_shared<NoTutorial>());
    engine::SceneManager::LoadSceneNow("Main");
    menu = GameObject::FindObjectOfType<MenuScript>();
    ASSERT_NE(menu, nullptr);
    // Gives the components of the new scene their first updates before a test measures, clicks or
    // asks for the focus.
    Frames(2);
  }
  // Returns null when the canvas or the path is missing. Active takes that as false, but a caller
  // that dereferences the result at once relies on the path being there.
  GameObject* Find(const std::string& path) {
    GameObject* root = GameObject::Find("Menu Canvas");
    return root ? root->FindChild(path) : nullptr;
  }
  void Click(const std::string& path) {
    GameObject* g = Find(path);
    // A failed ASSERT returns from this helper alone: the calling test goes on, with the path
    // noted in the failure.
    ASSERT_TRUE(Active(g)) << path;
    harness->Click(*g);
  }
  // Waits out the pop-up's show or hide animation.
  void Settle() { Frames(20); }
  ModalPanel& modal() { return *ModalPanel::instance(); }
  GameObject* selected() { return engine::EventSystem::current()->currentSelectedGameObject(); }
  UpgradeScript& row(int i) { return *menu->upgradeScripts[static_cast<size_t>(i)]; }
  // Looked up anew on each call, so it follows the scene that is loaded now. The car panel has to
  // exist, as the result of Find is used unchecked.
  ScrollRectScript& carousel() { return *Find("Car Panel/Carousel")->GetComponent<ScrollRectScript>(); }
  // Presses a vehicle card: a side card first turns the carousel to it, a
  // press on the middle card chooses it.
  void ChooseCard(int i) {
    GameObject* card = Find("Car Panel/Carousel/Cards/Card " + std::to_string(i));
    ASSERT_TRUE(Active(card));
    auto* script = card->GetComponent<SelectableScript>();
    if (carousel().GetSelected() != script) {
      harness->Click(*card);
      // The turn has to end before the second press. While another card is in the middle, a press
      // on this one would turn the carousel again instead of choosing the card.
      Frames(20);
      ASSERT_EQ(carousel().GetSelected(), script) << "a press on a side card turns the carousel to it";
    }
    harness->Click(*card);
  }

  std::unique_ptr<UiHarness> harness;
  MenuScript* menu = nullptr;
};

// ---- the modal panel ----

TEST_F(MenuTest, ModalPanelShowsOnlyTheGivenLinesAndButtons) {
  LoadMenu();
  ModalPanel::Options o;
  o.title = "Title";
  o.message = "first";
  // Empty entries are skipped: the message and the two filled entries make 3 labels, which puts
  // "third" at index 2.
  o.lines = {std::nullopt, "second", std::nullopt, "third"};
  o.yes = [](ModalPanel& p) { p.Dismiss(); };
  modal().Show(o);
  Settle();
  GameObject& lines = modal().messagesLayout->gameObject();
  ASSERT_EQ(lines.childCount(), 3u);
  EXPECT_EQ(lines.child(2).GetComponent<engine::Text>()->text(), "third");
  EXPECT_TRUE(Active(&modal().yesButton->gameObject()));
  EXPECT_FALSE(Active(&modal().noButton->gameObject()));
  EXPECT_FALSE(Active(&modal().closeButton->gameObject()));
  EXPECT_FALSE(Active(&modal().priceTag->gameObject())) << "a yes without a price shows no tag";
  harness->Click(modal().yesButton->gameObject());
  Settle();
  EXPECT_FALSE(modal().visible());

  // No lines at all: the lines area goes; a shorter list drops the extra labels.
  o = {};
  o.title = "Only a title";
  o.close = [](ModalPanel& p) { p.Dismiss(); };
  // The same panel is filled again in place. With neither message nor lines, the whole area is
  // switched off, so no empty gap is left under the title.
  modal().Show(o);
  EXPECT_FALSE(lines.activeSelf());
  o.message = "one";
  // No frame passes before the check, so the surplus labels have to leave the layout within Show
  // itself: 3 children become 1.
  modal().Show(o);
  EXPECT_EQ(lines.childCount(), 1u);
}

TEST_F(MenuTest, ModalPanelShrinksTextsUntilTheyFit) {
  LoadMenu();
  Localization::SetLanguage("hi");
  ModalPanel& p = modal();
  std::string longHindi;
  // Twelve copies of one description are meant to be more than the height limit takes at full
  // size, which forces the shrinking that is measured below.
  for (int i = 0; i < 12; ++i) longHindi += Localization::GetText("vehicle.crystal.description") + " ";
  ModalPanel::Options o;
  o.title = Localization::GetText("converter.title");
  o.message = longHindi;
  o.yes = [](ModalPanel& m) { m.Dismiss(); };
  p.Show(o);
  const int fitted = p.fittedTitleSize();
  EXPECT_LT(fitted, p.titleFontSize);
  EXPECT_GT(fitted, 2);
  auto* line = p.messagesLayout->gameObject().child(0).GetComponent<engine::Text>();
  // The message size is derived from the fitted title size. A title shrunk from 40 to 20 with
  // messages of 30, for example, gives lines of 20 * 30 / 40 = 15.
  EXPECT_EQ(line->fontSize, fitted * p.messageFontSize / p.titleFontSize) << "the lines keep their proportion";
  // Rebuilds the layout now, so the height measured next belongs to the final font sizes and does
  // not wait for a frame.
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*p.textsTransform);
  EXPECT_LE(engine::LayoutUtility::GetPreferredHeight(*p.textsTransform), static_cast<float>(p.textsHeightLimit));

  // Texts that never fit end at the floor of 2.
  p.textsHeightLimit = 1;
  // A height of 1 cannot be met at a readable size, so this shows that the search for a size stops
  // at its floor and does not go on down to 0.
  p.Show(o);
  EXPECT_EQ(p.titleText->fontSize, 2);
  // `line` was fetched before this second Show, so the test relies on the panel keeping its first
  // label and only changing its text and size.
  EXPECT_EQ(line->fontSize, 2 * p.messageFontSize / p.titleFontSize);
  // The language is shared by all tests in the process, and others compare texts, so it is set
  // back here.
  Localization::SetLanguage("en");
}

TEST_F(MenuTest, CloseButtonCountsDownBeforeItCanBePressed) {
  LoadMenu();
  int closed = 0;
  ModalPanel::Options o;
  o.message = "wait";
  o.close = [&closed](ModalPanel& p) {
    ++closed;
    p.Dismiss();
  };
  // The countdown shows seconds rounded up: 3.2 left reads "4", and after one second 2.2 left
  // reads "3".
  o.closeDelay = 3.2f;
  modal().Show(o);
  CloseButtonTimer& timer = *modal().closeButtonTimer;
  EXPECT_EQ(timer.timerText->text(), "4");
  EXPECT_FALSE(timer.button->interactable());
  Frames(70);  // the show animation, then one second of countdown
  EXPECT_EQ(timer.timerText->text(), "3");
  harness->Click(modal().closeButton->gameObject());
  EXPECT_EQ(closed, 0) << "disabled during the countdown";
  // Long enough for the remaining two seconds or so. The X then takes the place of the number and
  // the button can be pressed.
  Frames(200);
  EXPECT_TRUE(timer.button->interactable());
  EXPECT_TRUE(Active(&timer.imageX->gameObject()));
  // Frames stepped by a test take hardly any real time, so the pop-in is given 60 milliseconds of
  // it before the scale is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Frames(2);
  EXPECT_GE(timer.imageX->localScale().x, 1.0f) << "the X has popped in";
  harness->Click(modal().closeButton->gameObject());
  EXPECT_EQ(closed, 1);

  // No delay: the X at once, enabled.
  o.closeDelay = 0;
  // The click above dismissed the dialog; its hide animation has to end before the same panel is
  // shown again.
  Settle();
  modal().Show(o);
  EXPECT_TRUE(timer.button->interactable());
  EXPECT_FALSE(Active(&timer.timerText->gameObject()));
  // The curve ends exactly at 1 but is already above 1 at 0.8 of the way, so the X grows a little
  // past its full size and then settles back.
  EXPECT_FLOAT_EQ(CloseButtonTimer::BackEaseIn(1, 0, 1, 1), 1.0f);
  EXPECT_GT(CloseButtonTimer::BackEaseIn(0.8f, 0, 1, 1), 1.0f) << "overshoots before it settles";
}

TEST_F(MenuTest, DialogsChainThroughTheDismissalCallbackOneAtATime) {
  LoadMenu();
  // Records the order of events: "first " when the first yes is pressed, "(hidden) " once its
  // dialog has gone, "second " when the chained dialog is answered.
  std::string log;
  ModalPanel::Options second;
  second.message = "second";
  second.yes = [&log](ModalPanel& p) {
    log += "second ";
    p.Dismiss();
  };
  ModalPanel::Options first;
  first.message = "first";
  // `second` is captured by value, here and again in the inner callback, because that callback
  // runs frames after this handler has returned. `log` and the panel may be references, as both
  // outlive the hide.
  first.yes = [&log, second](ModalPanel& p) {
    log += "first ";
    // Dismiss only starts the hide and keeps the callback for its end. Calling Show directly in
    // this handler would put up the second dialog while the first is still on its way out.
    p.Dismiss([&p, second, &log] {
      log += "(hidden) ";
      EXPECT_FALSE(p.visible()) << "the next dialog comes after the hide";
      p.Show(second);
    });
  };
  modal().Show(first);
  Settle();
  harness->Click(modal().yesButton->gameObject());
  EXPECT_TRUE(modal().visible()) << "still hiding";
  Settle();
  EXPECT_EQ(log, "first (hidden) ");
  ASSERT_TRUE(modal().visible());
  EXPECT_EQ(modal().messagesLayout->gameObject().child(0).GetComponent<engine::Text>()->text(), "second");
  harness->Click(modal().yesButton->gameObject());
  Settle();
  EXPECT_EQ(log, "first (hidden) second ");
  EXPECT_FALSE(modal().visible());
}

// ---- placement after a ride ----

TEST_F(MenuTest, MenuIsPlacedByTheTargetOfTheRide) {
  struct Case {
    MenuTarget target;
    bool summary;  // the level summary is up
    const char* panel;
  };
  // World and NextLevel land on the same panel and differ only in the summary, so it takes both
  // expected values to tell the two apart.
  const Case cases[] = {
      {MenuTarget::World, false, "World Panel"},
      {MenuTarget::NextLevel, true, "World Panel"},
      {MenuTarget::Garage, false, "Car Panel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.target));
    harness.reset();  // its input goes before the next one is installed
    // Each case plays a session of its own: without the reset, the scene, selection and scores of
    // the case before could decide where the menu opens.
    engine::Runtime::Reset();
    ResetStorage();
    harness = std::make_unique<UiHarness>();
    const Level& first = GameManager::settings().levels.front();
    // Vehicle and level are chosen before StartGame, which starts the ride with them. The ride has
    // to be started for real, since the menu is to open as it does after one and not as at program
    // start.
    GameManager::SelectVehicle(GameManager::settings().freeVehicle);
    GameManager::SelectLevel(first);
    GameManager::StartGame();
    // The ride was played, not completed: forest01 stays the next level and has a best.
    PlayerData::Score played(0.4f, false, 100, 20);
    GameManager::setBestScores({{first.identifier, played}});
    // Set before the scene loads, because the menu reads the target while it places itself.
    GameManager::setMenuTarget(c.target);
    LoadMenu();
    EXPECT_EQ(menu->current()->name(), c.panel);
    EXPECT_EQ(menu->levelSummaryPanel->activeSelf(), c.summary);
    EXPECT_EQ(menu->serviceRefreshes(), 1) << "the service is asked to refresh after a ride";
    EXPECT_EQ(menu->worldsScrollView->selectedIndex(), 0);
  }
}

TEST_F(MenuTest, ComingSoonWorldShowsItsCaptionAndNoLevels) {
  // Every shipped world is open: the test plays on a copy of the assets
  // whose catalog marks the glacier (the last page) coming soon.
  const std::filesystem::path assets =
      std::filesystem::temp_directory_path() / ("cragway-soon-" + std::to_string(::getpid()));
  // A folder left behind by an earlier process with the same id is removed first, so none of its
  // files mix with the new copy.
  std::filesystem::remove_all(assets);
  std::filesystem::copy(engine::Application::assetsPath(), assets, std::filesystem::copy_options::recursive);
  {
    const std::filesystem::path catalog = assets / "catalog" / "GameSettings.json";
    std::string text = engine::files::ReadText(catalog.string());
    // The text is matched exactly, spaces included. If the catalog is laid out differently, the
    // assertion below stops the test, which would otherwise go on with the world still open.
    const std::string open = R"("identifier": "glacier", "comingSoon": false)";
    ASSERT_NE(text.find(open), std::string::npos);
    text.replace(text.find(open), open.size(), R"("identifier": "glacier", "comingSoon": true)");
    // The stream is a temporary that closes at the end of this statement, so the changed catalog
    // is completely written before the assets path is switched to it.
    std::ofstream(catalog) << text;
  }
  engine::Application::setAssetsPath(assets.string());
  // A guard and not a closing line, because a failed ASSERT leaves the test early and the
  // destructor still runs. It takes the application off the copy before it deletes the folder.
  struct Restore {
    std::filesystem::path dir;
    ~Restore() {
      engine::Application::setAssetsPath("");
      std::filesystem::remove_all(dir);
    }
  } restore{assets};
  LoadMenu();
  WorldsScrollView& pager = *menu->worldsScrollView;
  // In a new profile forest01 is the last playable level, so a single press to the right already
  // leaves the first page.
  harness->PressKey(KeyCode::RightArrow);
  EXPECT_EQ(pager.selectedIndex(), 1);
  EXPECT_NE(Find("World Panel/Pager/Worlds/World canyon")->GetComponentInChildren<LevelButton>(true), nullptr);
  Settle();
  harness->PressKey(KeyCode::RightArrow);
  EXPECT_EQ(pager.selectedIndex(), 2);
  GameObject* page = Find("World Panel/Pager/Worlds/World glacier");
  ASSERT_TRUE(Active(page));
  EXPECT_EQ(page->FindChild("Caption")->GetComponent<engine::Text>()->text(), Localization::GetUppercasedText("comingSoon"));
  EXPECT_EQ(page->GetComponentInChildren<LevelButton>(true), nullptr);
  harness->PressKey(KeyCode::RightArrow);
  harness->PressKey(KeyCode::RightArrow);
  EXPECT_EQ(pager.selectedIndex(), 2) << "the last page stays";
  Click("World Panel/Previous World");
  EXPECT_EQ(pager.selectedIndex(), 1);
}

TEST_F(MenuTest, ArrowsWalkThePlayableLevelsThenTurnThePage) {
  // forest01 is completed and forest02 only begun, so exactly these two can be played, and
  // forest02 is the next level.
  GameManager::setBestScores({{"forest01", PlayerData::Score(1, true, 300, 30)}, {"forest02", PlayerData::Score(0.3f, false, 90, 9)}});
  LoadMenu();
  ASSERT_EQ(selected(), Find("World Panel/Pager/Worlds/World forest/Levels/Level forest02")) << "the next level has the focus";
  harness->PressKey(KeyCode::LeftArrow);
  EXPECT_EQ(selected(), Find("World Panel/Pager/Worlds/World forest/Levels/Level forest01"));
  harness->PressKey(KeyCode::RightArrow);
  EXPECT_EQ(selected(), Find("World Panel/Pager/Worlds/World forest/Levels/Level forest02"));
  EXPECT_EQ(menu->worldsScrollView->selectedIndex(), 0);
  harness->PressKey(KeyCode::RightArrow);  // forest03 is locked: past the last playable one, the next page
  EXPECT_EQ(menu->worldsScrollView->selectedIndex(), 1);
  Settle();
  harness->PressKey(KeyCode::LeftArrow);
  EXPECT_EQ(menu->worldsScrollView->selectedIndex(), 0);
  EXPECT_EQ(selected(), Find("World Panel/Pager/Worlds/World forest/Levels/Level forest02")) << "back on the last playable level";
  // A completed level shows its gold cup.
  auto* first = Find("World Panel/Pager/Worlds/World forest/Levels/Level forest01")->GetComponent<LevelButton>();
  EXPECT_TRUE(Active(first->cup.get()));
  EXPECT_TRUE(Active(first->goldCup.get()));
  EXPECT_FALSE(Active(first->silverCup.get()));
  EXPECT_FALSE(Active(Find("World Panel/Pager/Worlds/World forest/Levels/Level forest02")->GetComponent<LevelButton>()->cup.get()));
}

// A drag moves the pages with the pointer; a slow release goes back to the
// nearest page, a flick carries on to the next; the camera crosses the
// worlds' scenery with the pages and the dots follow.
TEST_F(MenuTest, WorldPagesFollowTheDragAndSnapToAPage) {
  GameManager::setBestScores({{"forest01", PlayerData::Score(1, true, 300, 30)}});
  LoadMenu();
  WorldsScrollView& pager = *menu->worldsScrollView;
  PagedScrollRect& paged = *pager.pager();
  engine::Transform& camera = menu->menuCamera->transform();
  // The width of one page in layout units. The content moves left as the pages go right, so the
  // first page rests at 0 and the second at -x0.
  const float x0 = Find("World Panel/Pager")->GetComponent<engine::RectTransform>()->rect().width;
  ASSERT_EQ(paged.positions.size(), 3u);
  EXPECT_FLOAT_EQ(paged.positions[1], -x0) << "one view width between pages";
  const float camera0 = camera.position().x;
  const float scenery1 = GameObject::Find("Scenery canyon")->transform().position().x;
  ASSERT_GT(scenery1, camera0);

  // Slowly a quarter of a page to the left (the drag starts on a level button): it follows, then returns.
  const float px = static_cast<float>(engine::Screen::width()) / x0;  // screen pixels per layout unit
  const engine::Vec2 from = UiHarness::ScreenCenterOf(*Find("World Panel/Pager/Worlds/World forest/Levels/Level forest01"));
  // The drag is given in screen pixels. If the view is 1000 units wide on a screen of 640 pixels,
  // px is 0.64 and a quarter page of 250 units is a drag of 160 pixels.
  const engine::Vec2 quarter{x0 / 4 * px, 0};
  // The count of 80, against 4 for the flicks below, makes this drag slow. The false keeps the
  // pointer down at the end, so the content can be checked in mid-drag, and the PointerUp further
  // on releases it.
  harness->Drag(from, from - quarter, 80, false);
  EXPECT_NEAR(paged.position(), -x0 / 4, 30) << "the content follows the pointer";
  EXPECT_GT(camera.position().x, camera0) << "the camera moves with the pages";
  harness->input().PointerUp(from - quarter);
  Frames(30);
  EXPECT_FLOAT_EQ(paged.position(), 0);
  EXPECT_EQ(pager.selectedIndex(), 0);
  EXPECT_FLOAT_EQ(camera.position().x, camera0);
  EXPECT_FALSE(menu->levelSummaryPanel->activeSelf()) << "a drag is not a press of the button it began on";

  // The same distance as a flick: on to the next page.
  harness->Drag(from, from - quarter, 4);
  // A quarter of a page is nearer to the first page than to the second, so it is the speed at
  // release, not the distance, that carries the content on.
  Frames(30);
  EXPECT_FLOAT_EQ(paged.position(), paged.positions[1]);
  EXPECT_EQ(pager.selectedIndex(), 1);
  EXPECT_TRUE(pager.pageControl->indicator(1)->selected());
  EXPECT_FALSE(pager.pageControl->indicator(0)->selected());
  EXPECT_NEAR(camera.position().x, scenery1, 0.01f) << "the camera stands over the second world";

  // A flick to the left past the first page springs back to it.
  harness->Drag(from, from + quarter, 4);
  Frames(30);
  // The flick before this one came back from the second page to the first. This one pulls where
  // there is no page, so the content has to return to 0.
  harness->Drag(from, from + quarter, 4);
  Frames(40);
  EXPECT_FLOAT_EQ(paged.position(), 0);
  EXPECT_EQ(pager.selectedIndex(), 0);
}

TEST_F(MenuTest, CupMaskIsFullOnlyAtAHundredPercent) {
  const float h100 = 40, h99 = 30, h1 = 6, h0 = 0;
  struct Case {
    float progress, height;
  };
  // Progress of 1 or more fills the cup and 0 or less empties it. From 0.01 to 0.99 the height
  // runs evenly from h1 to h99, and values in the small gaps take the nearer end: 0.995 gives 30
  // and 0.005 gives 6. For 0.5 the height is 6 + 0.49 / 0.98 * 24 = 18.
  for (const Case& c : {Case{1.0f, h100}, Case{1.2f, h100}, Case{0.995f, h99}, Case{0.99f, h99}, Case{0.005f, h1},
                        Case{0.01f, h1}, Case{0.0f, h0}, Case{-0.1f, h0}, Case{0.5f, h1 + 0.49f / 0.98f * (h99 - h1)}}) {
    SCOPED_TRACE(c.progress);
    EXPECT_NEAR(LevelCupMask::HeightFor(c.progress, h100, h99, h1, h0), c.height, 1e-4f);
  }
  // On a level button: a completed level at 100 % shows the gold cup, full.
  GameManager::setBestScores({{"forest01", PlayerData::Score(1, true, 300, 30)}});
  LoadMenu();
  auto* b = Find("World Panel/Pager/Worlds/World forest/Levels/Level forest01")->GetComponent<LevelButton>();
  EXPECT_TRUE(Active(b->goldCup.get()));
  EXPECT_FLOAT_EQ(b->cupMask->GetComponent<engine::RectTransform>()->sizeDelta().y, b->cupMask->height100);
}

// Three cards of widths 200, 300 and 200, 20 apart, in a view 1000 wide.
TEST_F(MenuTest, CarouselCentresEachCardByItsWidth) {
  for (bool inverse : {false, true}) {
    SCOPED_TRACE(inverse);
    GameObject* root = GameObject::Create("Carousel Canvas");
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<engine::Canvas>()->UpdateRootRect();
    engine::RectTransform* view = menu::Rect(*root, "View", {0, 0}, {1000, 300});
    auto* scroll = view->gameObject().AddComponent<engine::ScrollRect>();
    scroll->vertical = false;
    scroll->content = menu::Rect(view->gameObject(), "Content", {0, 0}, {10, 300});
    for (float w : {200.0f, 300.0f, 200.0f})
      menu::Rect(scroll->content->gameObject(), "Card " + std::to_string(static_cast<int>(w)), {0, 0}, {w, 100});
    // The widths 200, 300, 200 read the same from either end, so both orders give the same
    // centres. The new name is what shows that the last child has become the first item.
    if (inverse) scroll->content->gameObject().child(2).setName("Last");
    auto* carousel = view->gameObject().AddComponent<ScrollRectScript>();
    // The gap and the order are set before the first frame, which is let pass below so that the
    // carousel can place its cards with them.
    carousel->gap = 20;
    carousel->inverseOrder = inverse;
    Frames(1);
    ASSERT_EQ(carousel->items().size(), 3u);
    if (inverse) EXPECT_EQ(carousel->items()[0]->gameObject().name(), "Last");
    // The first card sits in the middle of the view, at 1000 / 2 = 500. Each next centre is half
    // of both cards and the gap further on: 500 + 100 + 20 + 150 = 770, then 770 + 150 + 20 + 100
    // = 1040. A position is the content offset that brings a card back to 500, so 500 - 770 = -270
    // and 500 - 1040 = -540.
    const float centres[] = {500, 770, 1040}, positions[] = {0, -270, -540};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(carousel->items()[k]->anchoredPosition().x, centres[k]);
      EXPECT_FLOAT_EQ(carousel->positions()[k], positions[k]);
    }
    // Half a view is left beyond the last centre, 1040 + 500 = 1540, so the last card can reach
    // the middle just as the first one does.
    EXPECT_FLOAT_EQ(scroll->content->sizeDelta().x, 1540);
    // Removed at once and not at the end of a frame, so the second round does not build its canvas
    // beside the old one.
    engine::Object::DestroyImmediate(root);
  }
}

// The garage's cards slide: keys turn one card (and pass on while a turn
// runs), a flick carries on, the live previews move with their cards.
TEST_F(MenuTest, GarageCarouselTurnsWithKeysAndDrags) {
  LoadMenu();
  // Moves on to the garage as a confirmed level does, without clicking through the level summary.
  menu->ConfirmLevel(false);
  Frames(2);
  ScrollRectScript& c = carousel();
  ASSERT_EQ(c.nearestIndex(), 0);
  GameObject* preview = Find("Car Panel/Carousel/Cards/Card 1/Preview Frame/Preview");
  const float previewX = UiHarness::ScreenCenterOf(*preview).x;
  harness->PressKey(KeyCode::RightArrow);
  EXPECT_TRUE(c.scrolling());
  harness->PressKey(KeyCode::RightArrow);  // during the turn: not the carousel's
  Settle();
  // Had the second press been taken during the turn, the carousel would now stand at 2.
  EXPECT_EQ(c.nearestIndex(), 1);
  EXPECT_FLOAT_EQ(c.scroll()->content->anchoredPosition().x, c.positions()[1]);
  EXPECT_NEAR(UiHarness::ScreenCenterOf(*preview).x, UiHarness::ScreenCenterOf(*Find("Car Panel/Carousel")).x, 1)
      << "the preview moved to the middle with its card";
  EXPECT_LT(UiHarness::ScreenCenterOf(*preview).x, previewX);
  EXPECT_EQ(selected(), Find("Car Panel/Select"));
  EXPECT_EQ(c.priceTag->coinsText->text(), "20000") << "the middle card's price";
  // A flick to the left: the next card.
  const engine::Vec2 at = UiHarness::ScreenCenterOf(*Find("Car Panel/Carousel"));
  harness->Drag(at, at - engine::Vec2{60, 0}, 3);
  Settle();
  EXPECT_GT(c.nearestIndex(), 1) << "a flick carries on past the next card's middle";
  EXPECT_FLOAT_EQ(c.scroll()->content->anchoredPosition().x, c.positions()[static_cast<size_t>(c.nearestIndex())]);
  // Left on the first card is taken without moving.
  for (int i = 0; i < 6 && c.nearestIndex() > 0; ++i) {
    // One turn for each press, since a press during a turn would be lost. The loop's bound of 6
    // keeps the test from hanging if the carousel stops answering.
    harness->PressKey(KeyCode::LeftArrow);
    Settle();
  }
  EXPECT_EQ(c.nearestIndex(), 0);
  harness->PressKey(KeyCode::LeftArrow);
  EXPECT_FALSE(c.scrolling());
  EXPECT_EQ(c.nearestIndex(), 0);
  EXPECT_FALSE(Active(&c.priceTag->gameObject())) << "the free vehicle is owned: no price";
}

// ---- purchases ----

TEST_F(MenuTest, LockedLevelIsBoughtWithGemsThroughThePurchaseDialog) {
  // A price is given as gems, then coins. The 7 gems set below cover these 5 and leave 2, which is
  // too few for the second level at the same price.
  GameManager::SetLevelPrices({{"forest03", Price(5, 0)}});
  GameManager::setJams(7);
  LoadMenu();
  GameObject* button = Find("World Panel/Pager/Worlds/World forest/Levels/Level forest03");
  ASSERT_TRUE(Active(button));
  auto* lb = button->GetComponent<LevelButton>();
  EXPECT_TRUE(Active(lb->priceTag.get()));
  EXPECT_EQ(lb->priceText->text(), "5");
  EXPECT_FALSE(Active(Find("World Panel/Pager/Worlds/World forest/Levels/Level forest04/Price"))) << "no price: locked";
  EXPECT_FALSE(Find("World Panel/Pager/Worlds/World forest/Levels/Level forest04")->GetComponent<engine::Button>()->interactable());

  harness->Click(*button);
  PurchaseAlert& alert = *menu->purchaseAlert;
  ASSERT_TRUE(Active(&alert.gameObject()));
  EXPECT_TRUE(Active(alert.jamsPriceTag.get()));
  EXPECT_EQ(alert.jamsPriceText->text(), "5");
  Click("Purchase Alert/Box/Buy");
  EXPECT_FALSE(Active(&alert.gameObject()));
  EXPECT_EQ(GameManager::jams(), 2);
  // Buying gives the level a score entry, although it has not been played. Having that entry is
  // what tells a bought level from a locked one here.
  EXPECT_TRUE(GameManager::GetBestScore("forest03").has_value());
  EXPECT_TRUE(menu->levelSummaryPanel->activeSelf()) << "the bought level opens";

  // Too few gems: nothing changes and the dialog stays.
  GameManager::SetLevelPrices({{"forest05", Price(5, 0)}});
  // The price list is replaced while the menu is already up, so the change has to be announced for
  // the level buttons to show and use it.
  GameManager::StateChanged();
  Click("Level Summary/Box/Back");
  Frames(2);
  harness->Click(*Find("World Panel/Pager/Worlds/World forest/Levels/Level forest05"));
  Click("Purchase Alert/Box/Buy");
  EXPECT_TRUE(Active(&alert.gameObject()));
  EXPECT_EQ(GameManager::jams(), 2);
  EXPECT_FALSE(GameManager::GetBestScore("forest05").has_value());
  harness->PressKey(KeyCode::Escape);
  EXPECT_FALSE(Active(&alert.gameObject())) << "Escape closes the dialog";
}

// With the second world open (a sneak peek), its first level is locked with
// a gem price: turn to its page with the pointer, buy it, and it opens.
struct SneakPeek final : IRemoteConfigurationSource {
  RemoteConfiguration remoteConfiguration() const override {
    // Begins with the built-in values, unlike NoTutorial, and changes two of them. The tutorial
    // has to be switched off here as well, because LoadMenu does not touch a configuration that is
    // already set.
    RemoteConfiguration c = IRemoteConfigurationSource::BuiltIn()->remoteConfiguration();
    c.sneakPeek = true;
    c.tutorialEnabled = false;
    return c;
  }
};

TEST_F(MenuTest, SecondWorldsLockedFirstLevelIsBoughtAndOpens) {
  // Has to come before LoadMenu, both to keep NoTutorial from being installed and because the
  // pages are built from the worlds that are open.
  GameServices::SetRemoteConfiguration(std::make_shared<SneakPeek>());
  const std::string level = "canyon01";
  GameManager::SetLevelPrices({{level, Price(8, 0)}});
  // 10 gems against a price of 8 leave the 2 that are expected after the purchase.
  GameManager::setJams(10);
  LoadMenu();
  Click("World Panel/Next World");
  Settle();
  ASSERT_EQ(menu->worldsScrollView->selectedIndex(), 1);
  GameObject* button = Find("World Panel/Pager/Worlds/World canyon/Levels/Level " + level);
  ASSERT_TRUE(Active(button)) << "the open world shows its levels";
  EXPECT_EQ(button->GetComponent<LevelButton>()->priceText->text(), "8");
  harness->Click(*button);
  PurchaseAlert& alert = *menu->purchaseAlert;
  ASSERT_TRUE(Active(&alert.gameObject()));
  EXPECT_TRUE(Active(alert.jamsPriceTag.get()));
  EXPECT_EQ(alert.jamsPriceText->text(), "8");
  Click("Purchase Alert/Box/Buy");
  EXPECT_EQ(GameManager::jams(), 2);
  EXPECT_TRUE(GameManager::GetBestScore(level).has_value());
  ASSERT_TRUE(menu->levelSummaryPanel->activeSelf()) << "the bought level opens";
  // Buying also selects the level, so the summary that opens belongs to the level just bought.
  EXPECT_EQ(GameManager::level()->identifier, level);
  EXPECT_FALSE(Active(button->GetComponent<LevelButton>()->priceTag.get())) << "no price once bought";
}

TEST_F(MenuTest, VehicleShortOfCoinsIsBoughtAfterConvertingGems) {
  GameManager::setCoins(19000);  // the sprinter costs 20000
  // 19000 coins are 1000 short of the price. That gap, and not the whole price, is what the
  // converter has to cover from the gems.
  GameManager::setJams(3);
  LoadMenu();
  menu->ConfirmLevel(false);
  Frames(2);
  ChooseCard(1);
  PurchaseAlert& alert = *menu->purchaseAlert;
  ASSERT_TRUE(Active(&alert.gameObject()));
  EXPECT_TRUE(Active(alert.coinsPriceTag.get()));
  EXPECT_EQ(alert.coinsPriceText->text(), "20000");
  Click("Purchase Alert/Box/Buy");
  ASSERT_TRUE(modal().visible()) << "the converter is offered";
  EXPECT_EQ(menu->converterScript->coinsText->text(), "1000");
  const int32_t perGem = GameServices::remoteConfiguration().coinsPerGem;
  // Gems are whole and rounded up, so a conversion can bring more coins than are missing. At 750
  // coins a gem, the missing 1000 take 2 gems, which bring 1500; after the purchase 500 coins and
  // 1 of the 3 gems are left.
  EXPECT_EQ(menu->converterScript->jams, ConverterScript::GemsFor(1000, perGem));
  EXPECT_EQ(modal().priceTag->gemsText->text(), std::to_string(ConverterScript::GemsFor(1000, perGem)));
  EXPECT_EQ(GameManager::coins(), 19000) << "nothing spent yet";
  Settle();
  EXPECT_EQ(selected(), &modal().yesButton->gameObject()) << "the dialog on top takes the focus";
  // The key goes to whatever has the focus, so this one press confirms the conversion and, with
  // it, the purchase that was waiting underneath.
  harness->PressKey(KeyCode::Return);
  Settle();
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("sprinter"));
  EXPECT_EQ(GameManager::jams(), 3 - ConverterScript::GemsFor(1000, perGem));
  EXPECT_EQ(GameManager::coins(), 19000 + ConverterScript::GemsFor(1000, perGem) * perGem - 20000);
  EXPECT_FALSE(Active(&alert.gameObject()));
  EXPECT_EQ(menu->current(), menu->upgradePanel.get()) << "the bought vehicle is chosen";
}

// A gem vehicle: the busy overlay until the service answers; a refusal
// leaves gems and garage as they were, says so, and its OK reopens the offer.
TEST_F(MenuTest, GemVehicleWaitsForTheServiceAndARefusalChangesNothing) {
  auto shop = std::make_shared<PendingShop>();
  // Put in place before the menu loads, so the purchase made there reaches this shop and stays
  // open until the test answers.
  GameServices::SetOnline(shop);
  GameManager::setJams(100);  // the crystal costs 60 gems
  LoadMenu();
  menu->ConfirmLevel(false);
  Frames(2);
  ChooseCard(3);
  PurchaseAlert& alert = *menu->purchaseAlert;
  ASSERT_TRUE(Active(&alert.gameObject()));
  EXPECT_TRUE(Active(alert.jamsPriceTag.get()));
  EXPECT_EQ(alert.jamsPriceText->text(), "60");
  Click("Purchase Alert/Box/Buy");
  ASSERT_EQ(shop->waiting.size(), 1u);
  Frames(2);
  ASSERT_NE(ActivityIndicator::current(), nullptr);
  EXPECT_TRUE(ActivityIndicator::current()->shown()) << "busy while the service decides";
  EXPECT_EQ(GameManager::jams(), 100) << "nothing taken before the answer";

  // The callback is moved out and the list emptied before the call. The size of 1 checked after
  // the second Buy then counts the new purchase alone.
  auto refuse = std::move(shop->waiting.front());
  shop->waiting.clear();
  refuse(false);
  Frames(20);
  EXPECT_FALSE(ActivityIndicator::current()->shown());
  EXPECT_EQ(GameManager::jams(), 100);
  EXPECT_FALSE(GameManager::IsVehicleUnlocked("crystal"));
  ASSERT_TRUE(modal().visible());
  EXPECT_EQ(modal().messagesLayout->gameObject().child(0).GetComponent<engine::Text>()->text(),
            Localization::GetText("store.failed"));
  harness->PressKey(KeyCode::Return);  // the dialog has the focus: OK
  Settle();
  EXPECT_FALSE(modal().visible());
  ASSERT_TRUE(Active(&alert.gameObject())) << "the offer comes back";

  Click("Purchase Alert/Box/Buy");
  ASSERT_EQ(shop->waiting.size(), 1u);
  // Buy was pressed twice, but only this granted purchase is charged: 100 - 60 = 40.
  shop->waiting.front()(true);
  Frames(2);
  EXPECT_EQ(GameManager::jams(), 40);
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("crystal"));
  EXPECT_EQ(menu->current(), menu->upgradePanel.get());
}

struct Television final : IDeviceQueries {
  // Makes the menu take its television path. It is asked through the device service, so that
  // service has to be set before the scene loads.
  bool isAndroidTV() override { return true; }
  bool isGooglePlayServicesAvailable() override { return false; }
};

// On a television every vehicle is open and choosing one starts the ride.
TEST_F(MenuTest, OnATelevisionChoosingAnyVehicleStartsTheRide) {
  GameServices::SetDevice(std::make_shared<Television>());
  LoadMenu();
  menu->ConfirmLevel(false);
  Frames(2);
  EXPECT_FALSE(Active(Find("Car Panel/Carousel/Cards/Card 1/Price"))) << "no price where everything is open";
  // Noted before the choice, so the last check can show that starting the ride with this vehicle
  // cost nothing.
  const int32_t coins = GameManager::coins();
  ChooseCard(1);
  EXPECT_FALSE(Active(&menu->purchaseAlert->gameObject()));
  EXPECT_EQ(GameManager::vehicle()->identifier, "sprinter");
  EXPECT_TRUE(GameManager::playing()) << "the ride was started";
  EXPECT_EQ(GameManager::coins(), coins);
}

// Each card shows its vehicle's own sprites; the body idles, the wheels stand.
TEST_F(MenuTest, VehicleCardsShowTheirTemplateIdling) {
  LoadMenu();
  menu->ConfirmLevel(false);
  Frames(2);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GameObject* g = Find("Car Panel/Carousel/Cards/Card " + std::to_string(i) + "/Preview Frame/Preview");
    ASSERT_TRUE(Active(g));
    EXPECT_GE(g->GetComponent<VehiclePreview>()->parts(), 3u) << "body and wheels at least";
  }
  // The vehicle not yet released is only an outline.
  GameObject* soon = Find("Car Panel/Carousel/Cards/Card 4/Preview Frame/Preview");
  ASSERT_GT(soon->childCount(), 0u);
  // The outline is the vehicle's picture tinted almost black, which already shows in its red
  // channel.
  EXPECT_LT(soon->child(0).GetComponent<engine::Image>()->color.r, 0.1f);
  GameObject* preview = Find("Car Panel/Carousel/Cards/Card 0/Preview Frame/Preview");
  GameObject* wheel = nullptr;
  GameObject* body = nullptr;
  for (size_t i = 0; i < preview->childCount(); ++i) {
    GameObject& c = preview->child(i);
    // Leaving out the first letter matches both "Wheel" and "wheel". Below, the first part of each
    // kind is kept.
    const bool isWheel = c.name().find("heel") != std::string::npos;
    if (isWheel && !wheel) wheel = &c;
    if (!isWheel && !body) body = &c;
  }
  ASSERT_TRUE(wheel && body);
  auto at = [](GameObject* g) { return g->GetComponent<engine::RectTransform>()->anchoredPosition(); };
  const engine::Vec2 wheel0 = at(wheel);
  float lowest = 1e9f, highest = -1e9f;
  for (int f = 0; f < 12; ++f) {
    // The height is sampled at twelve moments and the extremes are kept. A step as long as the
    // shake's period would find the body at the same height each time and make it look still;
    // steps of 1/97 second spread the samples over its movement.
    Frames(1, 1.0 / 97.0);
    lowest = std::min(lowest, at(body).y);
    highest = std::max(highest, at(body).y);
  }
  EXPECT_GT(highest - lowest, 0.5f) << "the body shakes";
  // Compared exactly and without leeway, because the shake must not reach the wheels at all.
  EXPECT_EQ(at(wheel).y, wheel0.y) << "the wheels stand";
}

TEST_F(MenuTest, ConverterRoundsTheGemsUp) {
  // 250 / 100 is 2.5 and rounds up to 3, while an exact 200 stays at 2. A single coin still takes
  // a whole gem, and nothing missing takes none.
  EXPECT_EQ(ConverterScript::GemsFor(250, 100), 3);
  EXPECT_EQ(ConverterScript::GemsFor(200, 100), 2);
  EXPECT_EQ(ConverterScript::GemsFor(1, 750), 1);
  EXPECT_EQ(ConverterScript::GemsFor(0, 100), 0);
}

TEST_F(MenuTest, UpgradeToTheLimitAndBack) {
  // Enough for each step up to the limit, so a purchase below cannot fail for lack of coins.
  GameManager::setCoins(10'000'000);
  GameManager::AddVehicle("sprinter", false);  // a vehicle whose upgrades cost coins
  LoadMenu();
  menu->ConfirmLevel(false);
  Frames(2);
  // The vehicle is already owned, so choosing it leads straight to the upgrades without a purchase
  // dialog.
  ChooseCard(1);
  ASSERT_EQ(menu->current(), menu->upgradePanel.get());
  UpgradeScript& r = row(0);
  const std::string id = GameManager::vehicle()->identifier;
  const int max = GameManager::settings().upgradeMaxLevel;
  int start = GameManager::GetEquippedUpgradeLevel(id, 0);
  for (int level = start; level < max; ++level) {
    const int32_t coins = GameManager::coins();
    // Read before the purchase, because afterwards the row shows the price of the following level
    // or, at the limit, none.
    const int32_t price = r.price;
    ASSERT_GT(price, 0);
    harness->Click(r.upgradeButton->gameObject());
    ASSERT_TRUE(Active(&menu->purchaseAlert->gameObject()));
    Click("Purchase Alert/Box/Buy");
    EXPECT_EQ(GameManager::coins(), coins - price);
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel(id, 0), level + 1);
  }
  EXPECT_FALSE(Active(&r.upgradeButton->gameObject())) << "no up at the limit";
  EXPECT_FALSE(Active(&r.priceText->gameObject()));
  harness->Click(r.downgradeButton->gameObject());
  harness->Click(r.downgradeButton->gameObject());
  // The bought level and the fitted level are kept apart: two steps down leave max bought and max
  // - 2 fitted. The step up that follows fits max - 1, which is paid for already, so the coins
  // stay the same.
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel(id, 0), max - 2);
  EXPECT_FALSE(Active(&r.priceText->gameObject())) << "fitted below bought: no price";
  const int32_t coins = GameManager::coins();
  harness->Click(r.upgradeButton->gameObject());
  EXPECT_FALSE(Active(&menu->purchaseAlert->gameObject())) << "a bought level is fitted without a dialog";
  EXPECT_EQ(GameManager::GetEquippedUpgradeLevel(id, 0), max - 1);
  EXPECT_EQ(GameManager::coins(), coins);
}

TEST_F(MenuTest, CoinCounterShowsTheDoublerTime) {
  GameManager::setCoins(1234);
  LoadMenu();
  auto* coins = Find("Header")->GetComponent<Coins>();
  EXPECT_EQ(coins->text->text(), "1234");
  EXPECT_FALSE(Active(coins->coinDoublerTimer.get()));
  // One hour and 125 seconds from now. The spare two minutes keep the hour at 1 even if some
  // seconds pass before the text is read.
  GameManager::SetCoinDoublerValidTimestamp(DateTimeExtenstions::GetUnixTimestamp() + 3600 + 125);
  // The counter is not brought up to date in each frame, so enough of them pass for its next
  // update.
  Frames(16);
  ASSERT_TRUE(Active(coins->coinDoublerTimer.get()));
  // rfind from position 0 finds the text only at the very start, which makes this a check of the
  // beginning and leaves the running minutes and seconds open.
  EXPECT_EQ(coins->coinDoublerTimerText->text().rfind(Localization::GetText("coinDoubler.for") + " 1", 0), 0u)
      << coins->coinDoublerTimerText->text();
  // A time of 0 lies far in the past, so the doubler has run out and its timer has to go.
  GameManager::SetCoinDoublerValidTimestamp(0);
  Frames(16);
  EXPECT_FALSE(Active(coins->coinDoublerTimer.get()));
}

// ---- keyboard ----

// The same path with the keyboard (Return, Escape) and with a controller (A, B).
TEST_F(MenuTest, KeyboardOrControllerAloneFromTheWorldsToTheGarageAndBack) {
  struct Case {
    const char* name;
    int submit, back;
  };
  for (const Case& c : {Case{"keyboard", KeyCode::Return, KeyCode::Escape},
                        Case{"controller", KeyCode::JoystickButton0, KeyCode::JoystickButton1}}) {
    SCOPED_TRACE(c.name);
    harness.reset();  // its input goes before the next one is installed
    engine::Runtime::Reset();
    ResetStorage();
    // The case before ended with a quit request, which would fail the checks below that none has
    // been made yet.
    engine::Application::clearQuit();
    harness = std::make_unique<UiHarness>();
    GameManager::setBestScores({{"forest01", PlayerData::Score(0.2f, false, 50, 10)}});
    LoadMenu();
    ASSERT_NE(selected(), nullptr) << "something has the focus from the start";
    EXPECT_NE(selected()->GetComponent<LevelButton>(), nullptr);
    EXPECT_TRUE(Active(selected()->FindChild("Focus"))) << "the focus is drawn";
    harness->PressKey(c.submit);
    ASSERT_TRUE(menu->levelSummaryPanel->activeSelf());
    EXPECT_EQ(selected(), Find("Level Summary/Box/Play"));
    harness->PressKey(c.back);
    EXPECT_FALSE(menu->levelSummaryPanel->activeSelf());
    // Works only if closing the summary gave the focus back to the level button, since no other
    // key is pressed in between.
    harness->PressKey(c.submit);
    ASSERT_TRUE(menu->levelSummaryPanel->activeSelf());
    harness->PressKey(c.submit);
    ASSERT_EQ(menu->current(), menu->carPanel.get());
    EXPECT_EQ(selected(), Find("Car Panel/Select")) << "the middle card's select button has the focus, not "
                                                   << (selected() ? selected()->name() : "nothing");
    harness->PressKey(c.submit);  // the first card: the free vehicle
    ASSERT_EQ(menu->current(), menu->upgradePanel.get());
    EXPECT_EQ(selected(), Find("Upgrade Panel/Play"));
    // Back undoes one step at a time, from the upgrades to the garage and from there to the
    // worlds. Only at the worlds, with nothing left to close, does it ask about quitting.
    harness->PressKey(c.back);
    EXPECT_EQ(menu->current(), menu->carPanel.get());
    harness->PressKey(c.back);
    EXPECT_EQ(menu->current(), menu->worldPanel.get());
    EXPECT_FALSE(engine::Application::quitRequested());
    harness->PressKey(c.back);
    Settle();
    EXPECT_FALSE(engine::Application::quitRequested()) << "back at the top asks first";
    ASSERT_TRUE(modal().visible());
    harness->PressKey(c.back);
    Settle();
    EXPECT_FALSE(modal().visible()) << "back again: the question goes";
    // Asks the question a second time; the submit below then confirms it, where back had turned it
    // down.
    harness->PressKey(c.back);
    Settle();
    harness->PressKey(c.submit);
    EXPECT_TRUE(engine::Application::quitRequested()) << "back at the top, confirmed, quits";
    engine::Application::clearQuit();
  }
}

TEST_F(MenuTest, FreeGiftButtonFollowsTheWaitTime) {
  LoadMenu();
  // A new profile's gift is due: the button can be pressed and shows no countdown.
  EXPECT_EQ(menu->freeGiftWaitTime(), GameManager::freeGiftWaitTime());
  // The two checks hold only for a gift that is due, so they are skipped where a new profile
  // starts with a wait.
  if (GameManager::freeGiftWaitTime() == 0) {
    EXPECT_TRUE(menu->freeGiftButton->interactable());
    EXPECT_FALSE(Active(menu->freeGiftTextPanel.get()));
  }
  GameManager::ConsumeFreeGift(1);  // the wait restarts
  Frames(20);
  ASSERT_GT(GameManager::freeGiftWaitTime(), 0);
  EXPECT_FALSE(menu->freeGiftButton->interactable());
  EXPECT_TRUE(Active(menu->freeGiftTextPanel.get()));
  // The wait counts down in real seconds: the text shows the value of the
  // menu's last quarter-second update, which a second's tick may have passed since.
  const int64_t shown = menu->freeGiftWaitTime();
  // The wait only gets shorter, so the manager can be at or below the value on screen: the menu
  // may still show 100 when the manager already says 99.
  EXPECT_LE(GameManager::freeGiftWaitTime(), shown);
  // Compared with the value the text was made from and not with the manager's, so a second that
  // ticks over in between does not matter.
  EXPECT_EQ(menu->freeGiftText->text(), Utility::formatTime(shown, GameServices::texts()));
}

}  // namespace
}  // namespace cragway::test
