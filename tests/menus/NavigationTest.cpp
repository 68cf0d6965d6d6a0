// Keyboard, remote and controller navigation: keyboard buttons and the key
// routing of a screen's panels on small fixtures, navigation switched off
// away from a TV, and in the real menu the focus that always comes back to
// the control that opened a closed panel; the small menu components.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/render/Camera.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusKeeper.h"
#include "engine/ui/Raycaster.h"
#include "menus/KeyboardButtonScript.h"
#include "menus/MenuCameraScript.h"
#include "menus/MenuScript.h"
#include "menus/MenuWidgets.h"
#include "menus/ModalPanel.h"
#include "menus/NavigationScript.h"
#include "menus/NestedPrefabScript.h"
#include "menus/WorldPanel.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {

// Sees every key offered to its panel and handles none.
class KeyRecorder final : public engine::Component, public IKeyListener {
  ENGINE_COMPONENT(KeyRecorder)
  std::vector<int> seen;
  bool OnKeyDown() override {
    for (int k : {engine::KeyCode::Escape, engine::KeyCode::Return, engine::KeyCode::RightArrow,
                  engine::KeyCode::JoystickButton1})
      if (engine::Input::GetKeyDown(k)) seen.push_back(k);
    return false;
  }
};
ENGINE_REGISTER_COMPONENT(KeyRecorder)

namespace {

using engine::GameObject;
namespace KeyCode = engine::KeyCode;

bool Active(const GameObject* g) { return g && g->activeInHierarchy(); }

struct Television final : IDeviceQueries {
  bool isAndroidTV() override { return true; }
  bool isGooglePlayServicesAvailable() override { return false; }
};

// A screen of its own: an event system with a focus keeper, and a canvas
// whose children are the panels.
class ScreenTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    harness = std::make_unique<UiHarness>();
    GameObject* es = GameObject::Create("EventSystem");
    events = es->AddComponent<engine::EventSystem>();
    keeper = es->AddComponent<engine::FocusKeeper>();
    canvas = GameObject::Create("Canvas");
    canvas->setLayer(5);
    canvas->AddComponent<engine::RectTransform>();
    auto* c = canvas->AddComponent<engine::Canvas>();
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280, 720};
    canvas->AddComponent<engine::GraphicRaycaster>();
    c->UpdateRootRect();
    keeper->panels = canvas;
  }
  void TearDown() override {
    harness.reset();
    WorldTest::TearDown();
  }
  // A key down for one frame, offered to the panels as a screen offers it.
  bool Route(int key) {
    harness->input().Tap(key);
    Frames(1);
    const bool handled = keeper->RouteKeyDown();
    Frames(1);
    return handled;
  }
  GameObject* selected() { return events->currentSelectedGameObject(); }

  std::unique_ptr<UiHarness> harness;
  engine::EventSystem* events = nullptr;
  engine::FocusKeeper* keeper = nullptr;
  GameObject* canvas = nullptr;
};

// ---- keyboard buttons and the key routing ----

TEST_F(ScreenTest, KeyboardButtonPressesOnItsKeysAndPassesOrSwallowsTheRest) {
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
    bool consumeAllKeys;
    int key;
    bool pressed, reachesBelow;
  };
  const Case cases[] = {
      {"Escape button passing keys on: Escape", {KeyCode::Escape}, false, KeyCode::Escape, true, false},
      {"Escape button passing keys on: Return", {KeyCode::Escape}, false, KeyCode::Return, false, true},
      {"Escape button passing keys on: an arrow", {KeyCode::Escape}, false, KeyCode::RightArrow, false, true},
      {"default empty key swallowing: Escape", {0}, true, KeyCode::Escape, false, false},
      {"default empty key swallowing: Return", {0}, true, KeyCode::Return, false, false},
      {"Escape button swallowing: Return", {KeyCode::Escape}, true, KeyCode::Return, false, false},
      {"back button: a controller's B", {KeyCode::Escape, KeyCode::JoystickButton1}, true, KeyCode::JoystickButton1,
       true, false},
  };
  auto* below = menu::Stretch(*canvas, "Below")->gameObject().AddComponent<KeyRecorder>();
  GameObject* top = &menu::Rect(*canvas, "Top", {0, 0}, {400, 200})->gameObject();  // a box, not the whole screen
  engine::Button* button = menu::MakeButton(*top, "Button", {0, 0}, {200, 60}, "OK");
  button->setNavigationMode(engine::Navigation::Mode::None);  // no focus: only its keys press it
  int presses = 0;
  button->onClick.AddListener([&presses] { ++presses; });
  auto* kb = button->gameObject().AddComponent<KeyboardButtonScript>();
  EXPECT_EQ(kb->keys, std::vector<int32_t>{0});
  EXPECT_TRUE(kb->consumeAllKeys);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kb->keys = c.keys;
    kb->consumeAllKeys = c.consumeAllKeys;
    presses = 0;
    below->seen.clear();
    const bool handled = Route(c.key);
    EXPECT_EQ(presses, c.pressed ? 1 : 0);
    EXPECT_EQ(below->seen, c.reachesBelow ? std::vector<int>{c.key} : std::vector<int>{});
    EXPECT_EQ(handled, !c.reachesBelow);
  }
}

// A dialog that says nothing about keys keeps them from the panels below it,
// as it keeps the pointer; one whose keyboard button passes keys on, and a
// box that leaves the screen open, do not.
TEST_F(ScreenTest, CoveringPanelKeepsKeysFromBelowUnlessItsListenersPassThemOn) {
  auto* below = menu::Stretch(*canvas, "Below")->gameObject().AddComponent<KeyRecorder>();
  GameObject* dialog = &menu::Stretch(*canvas, "Dialog")->gameObject();
  menu::Fill(*dialog->GetComponent<engine::RectTransform>(), engine::Color{0, 0, 0, 0.5f}, true);
  engine::Button* ok = menu::MakeButton(*dialog, "OK", {0, 0}, {200, 60}, "OK");
  EXPECT_FALSE(Route(KeyCode::RightArrow));
  EXPECT_TRUE(below->seen.empty()) << "a dialog without listeners";

  auto* kb = KeyboardButtonScript::Add(ok->gameObject(), {KeyCode::Escape}, false);
  EXPECT_FALSE(Route(KeyCode::RightArrow));
  EXPECT_EQ(below->seen, std::vector<int>{KeyCode::RightArrow}) << "a dialog whose button passes keys on";
  engine::Object::DestroyImmediate(kb);

  below->seen.clear();
  dialog->GetComponent<engine::RectTransform>()->setAnchorMin({0.3f, 0.3f});
  dialog->GetComponent<engine::RectTransform>()->setAnchorMax({0.7f, 0.7f});
  Frames(30);  // a panel that only changes its size is measured again within half a second
  EXPECT_FALSE(Route(KeyCode::RightArrow));
  EXPECT_EQ(below->seen, std::vector<int>{KeyCode::RightArrow}) << "a box over part of the screen";
}

// ---- navigation away from a TV ----

TEST_F(ScreenTest, ArrowsMoveTheSelectionWhereNavigationScriptSitsOnlyOnATelevision) {
  for (bool tv : {false, true}) {
    SCOPED_TRACE(tv ? "television" : "desktop");
    harness.reset();  // its input goes before the next one is installed
    ScreenTest::SetUp();
    keeper->setEnabled(false);  // only the event system moves the selection here
    if (tv) GameServices::SetDevice(std::make_shared<Television>());
    GameObject* row = &menu::Stretch(*canvas, "Row")->gameObject();
    row->SetActive(false);
    engine::Button* left = menu::MakeButton(*row, "Left", {-200, 0}, {160, 60}, "A");
    engine::Button* right = menu::MakeButton(*row, "Right", {200, 0}, {160, 60}, "B");
    engine::Button* hidden = menu::MakeButton(*row, "Hidden", {0, -200}, {160, 60}, "C");
    hidden->gameObject().SetActive(false);
    events->firstSelectedGameObject = &left->gameObject();
    row->AddComponent<NavigationScript>();
    row->SetActive(true);
    const auto expected = tv ? engine::Navigation::Mode::Automatic : engine::Navigation::Mode::None;
    for (engine::Button* b : {left, right, hidden}) EXPECT_EQ(b->navigationMode(), expected) << b->gameObject().name();
    EXPECT_EQ(events->firstSelectedGameObject.get(), tv ? &left->gameObject() : nullptr);
    events->SetSelectedGameObject(&left->gameObject());
    harness->PressKey(KeyCode::RightArrow);
    EXPECT_EQ(selected(), tv ? &right->gameObject() : &left->gameObject());
  }
}

// ---- the focus keeper ----

// A control drawn without a focus of its own gets the keeper's frame; the
// arrows keep the focus in the dialog on top.
TEST_F(ScreenTest, FocusStaysInTheDialogOnTopAndIsFramed) {
  GameObject* page = &menu::Stretch(*canvas, "Page")->gameObject();
  engine::Button* under = menu::MakeButton(*page, "Under", {0, -300}, {200, 60}, "Under");
  Frames(1);
  EXPECT_EQ(selected(), &under->gameObject()) << "the focus starts at the first control";
  EXPECT_EQ(keeper->frame(), nullptr) << "a menu button draws its own focus";

  GameObject* dialog = &menu::Stretch(*canvas, "Dialog")->gameObject();
  menu::Fill(*dialog->GetComponent<engine::RectTransform>(), engine::Color{0, 0, 0, 0.5f}, true);
  std::vector<engine::Button*> plain;
  for (int i = 0; i < 2; ++i) {
    GameObject* g = &menu::Rect(*dialog, "Plain " + std::to_string(i), {0, 60.0f - 120.0f * i}, {200, 60})->gameObject();
    menu::Fill(*g->GetComponent<engine::RectTransform>(), engine::Color{0.5f, 0.5f, 0.5f, 1}, true);
    plain.push_back(g->AddComponent<engine::Button>());
  }
  Frames(1);
  ASSERT_EQ(selected(), &plain[0]->gameObject());
  ASSERT_TRUE(Active(keeper->frame()));
  EXPECT_EQ(keeper->frame()->parent(), &plain[0]->gameObject());
  harness->PressKey(KeyCode::DownArrow);
  EXPECT_EQ(selected(), &plain[1]->gameObject());
  EXPECT_EQ(keeper->frame()->parent(), &plain[1]->gameObject()) << "the frame follows the focus";
  harness->PressKey(KeyCode::DownArrow);
  EXPECT_EQ(selected(), &plain[1]->gameObject()) << "the control under the dialog is out of reach";
  // Unusable now: the focus goes to the control beside it.
  plain[1]->setInteractable(false);
  Frames(1);
  EXPECT_EQ(selected(), &plain[0]->gameObject());
  dialog->SetActive(false);
  Frames(1);
  EXPECT_EQ(selected(), &under->gameObject());
  EXPECT_FALSE(Active(keeper->frame()));

  // A message without buttons: the control under it loses the focus (Return
  // would press it through the dimmer) and gets it back when it goes.
  GameObject* message = &menu::Stretch(*canvas, "Message")->gameObject();
  menu::Fill(*message->GetComponent<engine::RectTransform>(), engine::Color{0, 0, 0, 0.5f}, true);
  Frames(1);
  EXPECT_EQ(selected(), nullptr);
  message->SetActive(false);
  Frames(1);
  EXPECT_EQ(selected(), &under->gameObject());
}

// ---- the real menu ----

class MenuNavigationTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetStorage();
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    harness.reset();
    WorldTest::TearDown();
    ResetStorage();
    engine::Application::clearQuit();
  }
  static void ResetStorage() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
  }
  void LoadMenu() {
    engine::SceneManager::LoadSceneNow("Main");
    menu = GameObject::FindObjectOfType<MenuScript>();
    ASSERT_NE(menu, nullptr);
    Frames(2);
  }
  GameObject* Find(const std::string& path) { return menu->canvas->FindChild(path); }
  GameObject* selected() { return engine::EventSystem::current()->currentSelectedGameObject(); }
  GameObject* Level(const std::string& id) {
    std::vector<LevelButton*> all;
    menu->worldPanel->GetComponentsInChildren(all);
    for (LevelButton* b : all)
      if (b->levelIdentifier == id) return &b->gameObject();
    return nullptr;
  }
  void Settle() { Frames(20); }

  std::unique_ptr<UiHarness> harness;
  MenuScript* menu = nullptr;
};

// A panel that closes hands the focus back to the control that opened it:
// the level summary, and a dialog of any other part of the menu, built
// without a line of navigation code, that Escape closes.
TEST_F(MenuNavigationTest, FocusComesBackToTheControlThatOpenedAClosedPanel) {
  GameManager::setBestScores({{"forest01", PlayerData::Score(1, true, 300, 30)},
                              {"forest02", PlayerData::Score(0.5f, false, 150, 20)}});
  LoadMenu();
  ASSERT_EQ(selected(), Level("forest02")) << "the next level has the focus";
  harness->PressKey(KeyCode::LeftArrow);
  ASSERT_EQ(selected(), Level("forest01"));
  harness->PressKey(KeyCode::Return);
  ASSERT_TRUE(Active(menu->levelSummaryPanel.get()));
  EXPECT_EQ(selected(), Find("Level Summary/Box/Play"));
  harness->PressKey(KeyCode::Escape);
  EXPECT_FALSE(Active(menu->levelSummaryPanel.get()));
  EXPECT_EQ(selected(), Level("forest01")) << "back on the opener, not on the next level";

  // Someone else's dialog: a dimmer with two plain buttons on top of the menu.
  GameObject* dialog = &menu::Stretch(*menu->canvas, "Other Dialog")->gameObject();
  menu::Fill(*dialog->GetComponent<engine::RectTransform>(), engine::Color{0, 0, 0, 0.5f}, true);
  std::vector<engine::Button*> plain;
  for (int i = 0; i < 2; ++i) {
    GameObject* g = &menu::Rect(*dialog, "Plain " + std::to_string(i), {0, 60.0f - 120.0f * i}, {200, 60})->gameObject();
    menu::Fill(*g->GetComponent<engine::RectTransform>(), engine::Color{0.5f, 0.5f, 0.5f, 1}, true);
    plain.push_back(g->AddComponent<engine::Button>());
  }
  Frames(1);
  EXPECT_EQ(selected(), &plain[0]->gameObject());
  harness->PressKey(KeyCode::DownArrow);
  EXPECT_EQ(selected(), &plain[1]->gameObject());
  harness->PressKey(KeyCode::RightArrow);
  EXPECT_EQ(selected(), &plain[1]->gameObject()) << "the pager behind the dialog does not turn";
  harness->PressKey(KeyCode::JoystickButton1);
  EXPECT_FALSE(Active(dialog)) << "B closes the dialog";
  EXPECT_EQ(selected(), Level("forest01"));
  EXPECT_FALSE(engine::Application::quitRequested());
}

// The header's buttons are in reach of the keys from the levels, and the
// arrows between them move the focus without turning the world pages.
TEST_F(MenuNavigationTest, HeaderIsReachedFromTheLevelsAndItsArrowsLeaveThePagesAlone) {
  LoadMenu();
  ASSERT_EQ(selected(), Level("forest01"));
  const int page = menu->worldsScrollView->selectedIndex();
  harness->PressKey(KeyCode::UpArrow);
  GameObject* header = Find("Header");
  ASSERT_NE(selected(), nullptr);
  ASSERT_EQ(selected()->parent(), header) << selected()->name();
  GameObject* first = selected();
  for (int key : {KeyCode::RightArrow, KeyCode::LeftArrow}) {
    harness->PressKey(key);
    EXPECT_EQ(selected()->parent(), header);
    EXPECT_EQ(menu->worldsScrollView->selectedIndex(), page);
  }
  EXPECT_EQ(selected(), first) << "right and back again";
  harness->PressKey(KeyCode::DownArrow);
  ASSERT_NE(selected(), nullptr);
  EXPECT_NE(selected()->GetComponent<LevelButton>(), nullptr) << "down again to a level";
}

// Escape or B on a pop-up takes its own way out: its no button, its close
// button once the countdown allows it, or just dismissal.
TEST_F(MenuNavigationTest, BackOnAPopUpTakesItsOwnWayOut) {
  struct Case {
    const char* name;
    bool no, close;
    float closeDelay;
    const char* ran;  // the action the back key ran, or "" for none
    bool staysOpen;
  };
  const Case cases[] = {
      {"yes only", false, false, 0, "", false},
      {"yes and no", true, false, 0, "no", false},
      {"close button", false, true, 0, "close", false},
      {"close button counting down", false, true, 3, "", true},
  };
  LoadMenu();
  GameObject* opener = selected();
  ASSERT_NE(opener, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ran;
    ModalPanel::Options o;
    o.message = "Message";
    auto action = [&ran](const char* name) {
      return [&ran, name](ModalPanel& p) {
        ran = name;
        p.Dismiss();
      };
    };
    o.yes = action("yes");
    if (c.no) o.no = action("no");
    if (c.close) o.close = action("close");
    o.closeDelay = c.closeDelay;
    ModalPanel::instance()->Show(std::move(o));
    Settle();
    ASSERT_TRUE(ModalPanel::instance()->visible());
    EXPECT_NE(selected(), opener) << "the pop-up has the focus";
    harness->PressKey(KeyCode::JoystickButton1);
    Settle();
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(ModalPanel::instance()->visible(), c.staysOpen);
    if (c.staysOpen) {
      Frames(200);  // the countdown ends
      harness->PressKey(KeyCode::Escape);
      Settle();
      EXPECT_EQ(ran, "close");
      EXPECT_FALSE(ModalPanel::instance()->visible());
    }
    EXPECT_EQ(selected(), opener) << "the focus is back where it was";
    EXPECT_FALSE(engine::Application::quitRequested());
  }
}

// ---- the small components ----

TEST_F(WorldTest, MenuCameraFollowsTheImageHolderWhileShown) {
  GameObject* camObject = GameObject::Create("Camera");
  camObject->transform().setPosition({5, 2, -10});
  auto* cam = camObject->AddComponent<engine::Camera>();
  GameObject* holder = GameObject::Create("Holder");
  holder->transform().setLocalPosition({-1000, 7, 0});
  GameObject* g = GameObject::Create("Menu Camera");
  g->SetActive(false);
  auto* follow = g->AddComponent<MenuCameraScript>();
  follow->imageHolder = holder;
  follow->camera = cam;
  cam->setEnabled(false);
  g->SetActive(true);
  EXPECT_TRUE(cam->enabled());
  EXPECT_FLOAT_EQ(camObject->transform().position().x, 11.4f) << "placed as soon as it is shown";
  holder->transform().setLocalPosition({-2000, 7, 0});
  Frames(1);
  const engine::Vec3 p = camObject->transform().position();
  EXPECT_FLOAT_EQ(p.x, 22.8f);
  EXPECT_FLOAT_EQ(p.y, 2);
  EXPECT_FLOAT_EQ(p.z, -10);
  g->SetActive(false);
  EXPECT_FALSE(cam->enabled());
  g->SetActive(true);
  engine::Object::DestroyImmediate(camObject);
  g->SetActive(false);  // the camera went first: nothing to switch off
}

TEST_F(WorldTest, NestedPrefabReplacesItsPlaceholdersByOneInstance) {
  engine::Prefab::Register("Test/NestedCard", {{"name", "Card"},
                                               {"scale", {2, 2, 2}},
                                               {"components",
                                                {{{"type", "RectTransform"}, {"sizeDelta", {320, 180}}}}}});
  GameObject* holder = GameObject::Create("Holder");
  holder->SetActive(false);
  auto* rt = holder->AddComponent<engine::RectTransform>();
  rt->setSizeDelta({10, 10});
  GameObject* placeholder = GameObject::CreateChild(*holder, "Placeholder");
  GameObject::CreateChild(*placeholder, "Inner");
  GameObject::CreateChild(*holder, "Second");
  auto* nested = holder->AddComponent<NestedPrefabScript>();
  nested->prefab.name = "Test/NestedCard";
  holder->SetActive(true);
  ASSERT_EQ(holder->childCount(), 1u) << "the placeholders are gone at once";
  GameObject& made = holder->child(0);
  EXPECT_EQ(nested->instance.get(), &made);
  EXPECT_EQ(made.name().rfind("Card", 0), 0u) << made.name();
  EXPECT_EQ(made.transform().localPosition(), (engine::Vec3{0, 0, 0}));
  EXPECT_EQ(made.transform().localScale(), (engine::Vec3{1, 1, 1}));
  EXPECT_EQ(rt->rect().size(), (engine::Vec2{320, 180}));
}

}  // namespace
}  // namespace cragway::test
