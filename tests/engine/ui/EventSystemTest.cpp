/*
 * Drives a small scene with simulated mouse, keyboard and gamepad input and checks what the event
 * system makes of it: which control gets a click, where the selection goes, how a list scrolls and
 * when buttons look disabled. A typical test builds controls under a canvas, runs a frame so that
 * they are in place, feeds input through the harness and then reads click counts, a log or the
 * selection. The fixture supplies the event system, the canvas and the click counts. Tests that
 * loop over a table reset the runtime for each case, so they must make the event system and the
 * canvas again before using them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"
#include "tests/engine/ui/UiScene.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {

// An overlay's ray caster that lets presses through a hole: when the hole is
// among its hits it reports none, so the control below takes the press.
class HoleRaycaster final : public engine::GraphicRaycaster {
  ENGINE_COMPONENT(HoleRaycaster)
  engine::Ref<engine::GameObject> hole;
  void Raycast(engine::PointerEventData& e, std::vector<engine::RaycastResult>& results) override {
    // The list may already hold hits when this caster is called, so the start index marks where
    // its own begin. Only entries from there on are searched and dropped.
    size_t start = results.size();
    GraphicRaycaster::Raycast(e, results);
    for (size_t i = start; i < results.size(); ++i)
      if (results[i].gameObject.get() == hole.get()) {
        // Cutting back to the start also drops the overlay's other hits at this point, such as the
        // panel around the hole. Removing the hole's hit alone would leave that panel to take the
        // press.
        results.resize(start);
        return;
      }
  }
};
ENGINE_REGISTER_COMPONENT(HoleRaycaster)

// Counts the ray casts the event system asks for.
class CountingRaycaster final : public engine::GraphicRaycaster {
  ENGINE_COMPONENT(CountingRaycaster)
  int casts = 0;
  void Raycast(engine::PointerEventData& e, std::vector<engine::RaycastResult>& results) override {
    ++casts;
    GraphicRaycaster::Raycast(e, results);
  }
};
ENGINE_REGISTER_COMPONENT(CountingRaycaster)

// Records the pointer events its object gets, in order.
class PointerLog final : public engine::Component,
                         public engine::IPointerEnterHandler,
                         public engine::IPointerExitHandler,
                         public engine::IPointerDownHandler,
                         public engine::IPointerUpHandler,
                         public engine::IPointerClickHandler,
                         public engine::IScrollHandler {
  ENGINE_COMPONENT(PointerLog)
  std::string log;
  // Each handler adds its word and a space, so comparing one string checks which events came, how
  // often and in what order.
  void OnPointerEnter(engine::PointerEventData&) override { log += "enter "; }
  void OnPointerExit(engine::PointerEventData&) override { log += "exit "; }
  void OnPointerDown(engine::PointerEventData&) override { log += "down "; }
  void OnPointerUp(engine::PointerEventData&) override { log += "up "; }
  void OnPointerClick(engine::PointerEventData&) override { log += "click "; }
  void OnScroll(engine::PointerEventData&) override { log += "scroll "; }
};
ENGINE_REGISTER_COMPONENT(PointerLog)

namespace {

using engine::Vec2;

// Fixes the screen at 800x600, so a control at canvas position (0, 0) is centred on screen point
// (400, 300). The literal coordinates in the tests depend on this size.
class EventSystemTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    engine::Screen::SetSize(800, 600);
    MakeEventSystem();
    canvas_ = MakeCanvas("Canvas");
  }
  void TearDown() override {
    // The screen size outlives a single test, so it is set back here; otherwise 800x600 would
    // carry over into tests that expect 1280x720.
    engine::Screen::SetSize(1280, 720);
    WorldTest::TearDown();
  }
  // Counts clicks per button name.
  void Count(engine::Button* b) {
    // The listener keeps its own copy of the name and does not need the button to find its
    // counter. Two buttons with the same name would share one count.
    std::string name = b->gameObject().name();
    b->onClick.AddListener([this, name] { ++clicks_[name]; });
  }
  engine::Canvas* canvas_ = nullptr;
  std::map<std::string, int> clicks_;
};

struct OverlapCase {
  const char* name;
  // Makes the two buttons (first "Below", then "Above" drawn over it) and may change the scene.
  std::function<void(engine::Canvas& canvas, engine::Button& below, engine::Button& above)> arrange;
  // Name of the button that must get the click, or an empty string when neither may get it.
  const char* clicked;
};

const OverlapCase kOverlapCases[] = {
    {"later sibling is on top", [](engine::Canvas&, engine::Button&, engine::Button&) {}, "Above"},
    {"a graphic that is no ray-cast target lets the press through",
     [](engine::Canvas&, engine::Button&, engine::Button& above) {
       above.gameObject().GetComponent<engine::Image>()->raycastTarget = false;
     },
     "Below"},
    {"a canvas group that does not block lets the press through",
     [](engine::Canvas&, engine::Button&, engine::Button& above) {
       // The group sits on the button itself and stops it from blocking rays, although its image
       // is still a ray-cast target.
       above.gameObject().AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
     },
     "Below"},
    {"a canvas with a higher sorting order wins over drawing order",
     [](engine::Canvas&, engine::Button& below, engine::Button&) {
       engine::Canvas* top = MakeCanvas("TopCanvas", 5);
       // Keeping the world position leaves the button under the point that is clicked; only its
       // canvas, and with it the sorting order, changes.
       below.transform().SetParent(&top->transform(), true);
     },
     "Below"},
    {"a non-interactable button on top still takes the press",
     [](engine::Canvas&, engine::Button&, engine::Button& above) { above.setInteractable(false); }, ""},
};

TEST_F(EventSystemTest, AClickReachesTheTopMostControlOnly) {
  for (const OverlapCase& c : kOverlapCases) {
    SCOPED_TRACE(c.name);
    // The reset clears away the scene of SetUp or of the previous case, so the event system and
    // the canvas have to be made anew. The click counts belong to the fixture and survive the
    // reset, which is why they are cleared separately.
    engine::Runtime::Reset();
    clicks_.clear();
    MakeEventSystem();
    canvas_ = MakeCanvas("Canvas");
    UiHarness ui;
    engine::Button* below = MakeButton(canvas_->gameObject(), "Below", {0, 0}, {200, 100});
    engine::Button* above = MakeButton(canvas_->gameObject(), "Above", {20, 0}, {200, 100});
    Count(below);
    Count(above);
    c.arrange(*canvas_, *below, *above);
    ui.Frames(1);
    // The buttons span x 300 to 500 and 320 to 520, so 410 lies on both and only the stacking
    // rules decide who gets the click.
    ui.Click(Vec2{410, 300});
    std::string want = c.clicked;
    // Reading a missing name from the map inserts a zero, so a button that was never clicked
    // compares as 0. An empty expected name asks for zero on both.
    EXPECT_EQ(clicks_["Below"], want == "Below" ? 1 : 0);
    EXPECT_EQ(clicks_["Above"], want == "Above" ? 1 : 0);
  }
}

TEST_F(EventSystemTest, PressAndReleaseOnDifferentButtonsIsNoClick) {
  UiHarness ui;
  engine::Button* a = MakeButton(canvas_->gameObject(), "A", {-200, 0});
  engine::Button* b = MakeButton(canvas_->gameObject(), "B", {200, 0});
  Count(a);
  Count(b);
  ui.Frames(1);
  ui.input().PointerDown(UiHarness::ScreenCenterOf(a->gameObject()));
  // The press and the release are handled in separate frames, so the event system sees a full
  // press on A before the pointer turns up over B.
  ui.Frames(1);
  ui.input().PointerUp(UiHarness::ScreenCenterOf(b->gameObject()));
  ui.Frames(1);
  EXPECT_EQ(clicks_["A"] + clicks_["B"], 0);
  // A listener removed by id is not called again.
  auto id = a->onClick.AddListener([this] { ++clicks_["extra"]; });
  ui.Click(a->gameObject());
  EXPECT_TRUE(a->onClick.RemoveListener(id));
  ui.Click(a->gameObject());
  // The counting listener from the start hears both clicks, while the extra one hears only the
  // click before its removal.
  EXPECT_EQ(clicks_["A"], 2);
  EXPECT_EQ(clicks_["extra"], 1);
}

struct HoleCase {
  const char* name;
  bool useHitFilter;  // the same hole made with the ray caster's filter callback
};

TEST_F(EventSystemTest, AnOverlayWithAHoleLetsClicksReachTheButtonBelowOnlyThroughIt) {
  for (HoleCase c : {HoleCase{"ray caster subclass", false}, HoleCase{"hit filter callback", true}}) {
    SCOPED_TRACE(c.name);
    engine::Runtime::Reset();
    clicks_.clear();
    MakeEventSystem();
    canvas_ = MakeCanvas("Menu");
    UiHarness ui;
    engine::Button* play = MakeButton(canvas_->gameObject(), "Play", {0, 0});
    engine::Button* other = MakeButton(canvas_->gameObject(), "Other", {0, -200});
    Count(play);
    Count(other);
    engine::Canvas* overlay;
    if (!c.useHitFilter) {
      // The sorting order of 10 puts the overlay in front of the menu, so its caster decides first
      // whether a press gets through. In this variant the canvas is built with the subclass as its
      // caster.
      overlay = MakeCanvas<HoleRaycaster>("Instructor", 10);
    } else {
      overlay = MakeCanvas("Instructor", 10);
    }
    // The blocker covers the whole 800x600 screen, so without a hole neither button below could be
    // clicked.
    auto* blocker = MakeRect(overlay->gameObject(), "Blocker", {}, {800, 600});
    blocker->gameObject().AddComponent<engine::Image>()->color = {0, 0, 0, 0.5f};
    auto* hole = MakeRect(blocker->gameObject(), "Hole", {0, 0}, {120, 60});
    // Fully transparent, yet the image still has to be there: the subclass finds the hole by its
    // object among the hits, and an object without a graphic would give none.
    hole->gameObject().AddComponent<engine::Image>()->color = {0, 0, 0, 0};
    if (!c.useHitFilter) {
      overlay->gameObject().GetComponent<HoleRaycaster>()->hole = &hole->gameObject();
    } else {
      auto* caster = overlay->gameObject().GetComponent<engine::GraphicRaycaster>();
      // The filter captures this reference by value, so it does not depend on local variables of
      // the loop once it is stored in the caster.
      engine::Ref<engine::GameObject> holeRef(&hole->gameObject());
      // Drops the hits of the hole and of what lies under it on the overlay.
      caster->hitFilter = [holeRef](const engine::RaycastResult& r) {
        engine::Vec2 local;
        auto* rt = holeRef->GetComponent<engine::RectTransform>();
        // The test goes by position and not by object, so a hit on the blocker inside the hole's
        // rectangle is dropped as well. The local point is read only after the conversion has
        // succeeded.
        bool inHole = engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, r.screenPosition, nullptr, local) &&
                      rt->rect().Contains(local);
        // True keeps a hit and false drops it.
        return !inHole;
      };
    }
    ui.Frames(1);
    ui.Click(play->gameObject());
    ui.Click(other->gameObject());
    // Play is centred at (400, 300), inside the hole, which spans 340 to 460 across and 270 to 330
    // up. Other is centred at (400, 100), where the blocker still takes the press.
    EXPECT_EQ(clicks_["Play"], 1);
    EXPECT_EQ(clicks_["Other"], 0);
  }
}

TEST_F(EventSystemTest, AFlickKeepsTheListMovingUntilStopped) {
  UiHarness ui;
  auto* view = MakeRect(canvas_->gameObject(), "Scroll", {}, {300, 300});
  view->gameObject().AddComponent<engine::Image>();
  view->gameObject().AddComponent<engine::RectMask2D>();
  auto* scroll = view->gameObject().AddComponent<engine::ScrollRect>();
  scroll->horizontal = false;
  // The zero width is relative to the anchors. Once they stretch across the view below, the
  // content is as wide as the view, and its 3000 units of height leave 2700 to scroll in a view of
  // 300.
  auto* content = MakeRect(view->gameObject(), "Content", {}, {0, 3000});
  content->setAnchorMin({0, 1});
  content->setAnchorMax({1, 1});
  content->setPivot({0.5f, 1});
  // With anchors and pivot both at the top, position 0 lines up the top edges of content and view.
  // A positive y then means scrolled down the list by that much.
  content->setAnchoredPosition({0, 0});
  scroll->content = content;
  int changes = 0;
  scroll->onValueChanged.AddListener([&](Vec2) { ++changes; });
  ui.Frames(1);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4f);  // at the top
  ui.Drag({400, 200}, {400, 400}, 4);  // 200 px in 4 frames, released at once
  float released = content->anchoredPosition().y;
  // The list follows the pointer up by roughly the 200 px of the drag; the bound of 150 leaves
  // room for some loss on the way.
  EXPECT_GT(released, 150);
  EXPECT_GT(scroll->velocity().y, 1000);
  ui.Frames(10);
  float later = content->anchoredPosition().y;
  EXPECT_GT(later, released + 50);  // carried on after the release
  EXPECT_LT(scroll->velocity().y, 3000);
  EXPECT_GT(changes, 5);
  scroll->StopMovement();
  ui.Frames(5);
  // Compared with the position read before the stop, so a single further step of the glide would
  // show.
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, later);
  EXPECT_EQ(scroll->velocity().y, 0);
  // Pulled past the top, it springs back inside.
  scroll->setVerticalNormalizedPosition(1);
  // The list is at its top again, so dragging downwards pulls the content beyond its limit. The 60
  // frames give it time to settle back to position 0.
  ui.Drag({400, 400}, {400, 200}, 4);
  ui.Frames(60);
  EXPECT_NEAR(content->anchoredPosition().y, 0, 0.5f);
}

struct NavCase {
  const char* name;
  // Pressed one after the other, starting from the Middle button.
  std::vector<int> keys;
  const char* selected;
};

TEST_F(EventSystemTest, ArrowKeysMoveTheSelectionByGeometry) {
  const std::vector<NavCase> cases = {
      {"first selected at start", {}, "Middle"},
      {"right", {engine::KeyCode::RightArrow}, "Right"},
      {"left twice stops at the edge", {engine::KeyCode::LeftArrow, engine::KeyCode::LeftArrow, engine::KeyCode::LeftArrow}, "Left"},
      {"down from the middle", {engine::KeyCode::DownArrow}, "Below"},
      {"up again", {engine::KeyCode::DownArrow, engine::KeyCode::UpArrow}, "Middle"},
  };
  for (const NavCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Runtime::Reset();
    engine::GameObject* es = MakeEventSystem();
    canvas_ = MakeCanvas("Canvas");
    UiHarness ui;
    MakeButton(canvas_->gameObject(), "Left", {-200, 100});
    engine::Button* middle = MakeButton(canvas_->gameObject(), "Middle", {0, 100});
    MakeButton(canvas_->gameObject(), "Right", {200, 100});
    // Slightly off the column of Middle, so moving down and up again must work without exact
    // alignment. Seen from here, Middle is 20 to the side and Right is 180.
    MakeButton(canvas_->gameObject(), "Below", {20, -100});
    // Has to be set before the first frame, as the case without keys expects the selection to be
    // there after that frame alone.
    es->GetComponent<engine::EventSystem>()->firstSelectedGameObject = &middle->gameObject();
    ui.Frames(1);
    // For the three left presses, the first goes from Middle to Left; the others find nothing
    // further left and leave the selection where it is.
    for (int k : c.keys) ui.PressKey(k);
    engine::GameObject* sel = es->GetComponent<engine::EventSystem>()->currentSelectedGameObject();
    // Stops the test on an empty selection, since the next line reads the name through the
    // pointer.
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->name(), c.selected);
  }
}

// An automatic control's link for a direction goes first while its target
// can take the focus (the offer above a row of buttons, which the nearest
// control to the upper right would beat); without it, geometry decides.
TEST_F(EventSystemTest, ALinkOnAnAutomaticControlGoesFirstWhileItsTargetIsShown) {
  UiHarness ui;
  engine::Button* row = MakeButton(canvas_->gameObject(), "Row", {200, -200});
  engine::Button* offer = MakeButton(canvas_->gameObject(), "Offer", {-100, -120});
  MakeButton(canvas_->gameObject(), "Tab", {300, 150});
  // Changes a copy of the button's own settings and hands it back, so the navigation mode stays as
  // it was and only the upward link is new.
  engine::Navigation nav = row->navigation();
  nav.selectOnUp = offer;
  row->setNavigation(nav);
  auto* es = engine::EventSystem::current();
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "offer shown" : "offer hidden");
    offer->gameObject().SetActive(shown);
    // Selected again on each pass, because the key press of the first pass moves the selection
    // away from Row.
    es->SetSelectedGameObject(&row->gameObject());
    ui.PressKey(engine::KeyCode::UpArrow);
    ASSERT_NE(es->currentSelectedGameObject(), nullptr);
    EXPECT_EQ(es->currentSelectedGameObject()->name(), shown ? "Offer" : "Tab");
  }
}

// A direction held since before a panel placed its focus (the gas key held
// over the finish line) does not walk that focus away; a fresh press does.
TEST_F(EventSystemTest, AHeldDirectionDoesNotMoveAFocusTheGamePlaced) {
  UiHarness ui;
  engine::Button* left = MakeButton(canvas_->gameObject(), "Left", {-200, 0});
  MakeButton(canvas_->gameObject(), "Right", {200, 0});
  auto* es = engine::EventSystem::current();
  ui.input().Press(engine::KeyCode::RightArrow);
  // The key is already down for several frames with nothing selected, so the focus placed next
  // meets a direction that is held and not newly pressed.
  ui.Frames(5);
  es->SetSelectedGameObject(&left->gameObject());
  ui.Frames(120);  // well past the repeat delay
  EXPECT_EQ(es->currentSelectedGameObject(), &left->gameObject());
  ui.input().Release(engine::KeyCode::RightArrow);
  // This frame lets the release be noticed, so that the next press counts as a new one.
  ui.Frames(1);
  ui.PressKey(engine::KeyCode::RightArrow);
  ASSERT_NE(es->currentSelectedGameObject(), nullptr);
  EXPECT_EQ(es->currentSelectedGameObject()->name(), "Right");
}

TEST_F(EventSystemTest, NavigationNoneKeepsTheSelectionAndReturnSubmits) {
  engine::GameObject* es = engine::EventSystem::current() ? &engine::EventSystem::current()->gameObject() : nullptr;
  ASSERT_NE(es, nullptr);
  UiHarness ui;
  engine::Button* left = MakeButton(canvas_->gameObject(), "Left", {-200, 0});
  engine::Button* right = MakeButton(canvas_->gameObject(), "Right", {200, 0});
  Count(left);
  for (engine::Selectable* s : {static_cast<engine::Selectable*>(left), static_cast<engine::Selectable*>(right)})
    s->setNavigationMode(engine::Navigation::Mode::None);
  engine::EventSystem::current()->SetSelectedGameObject(&left->gameObject());
  ui.PressKey(engine::KeyCode::RightArrow);
  EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject(), &left->gameObject());
  ui.PressKey(engine::KeyCode::Return);
  ui.PressKey(engine::KeyCode::JoystickButton0);
  // Return and the gamepad button each submit the selected button once. It also shows that the
  // arrow key before them left the selection on Left.
  EXPECT_EQ(clicks_["Left"], 2);
  // Explicit links go where they point, geometry aside.
  engine::Navigation nav;
  nav.mode = engine::Navigation::Mode::Explicit;
  // Both buttons are at the same height, so no search by geometry would lead down from Left to
  // Right; only the link can.
  nav.selectOnDown = right;
  left->setNavigation(nav);
  ui.PressKey(engine::KeyCode::DownArrow);
  EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject(), &right->gameObject());
}

TEST_F(EventSystemTest, ClicksFlipTogglesAndAGroupKeepsOneOn) {
  UiHarness ui;
  auto* group = canvas_->gameObject().AddComponent<engine::ToggleGroup>();
  std::vector<engine::Toggle*> toggles;
  std::vector<int> changes(3, 0);
  for (int i = 0; i < 3; ++i) {
    auto* rt = MakeRect(canvas_->gameObject(), "Tab" + std::to_string(i), {-200.0f + 200.0f * static_cast<float>(i), 0}, {100, 40});
    rt->gameObject().AddComponent<engine::Image>();
    auto* t = rt->gameObject().AddComponent<engine::Toggle>();
    // The starting state is set before the toggle joins the group and before the listener is
    // added, so it does not count as a change.
    t->setIsOn(i == 0);
    t->setGroup(group);
    t->onValueChanged.AddListener([&changes, i](bool) { ++changes[i]; });
    toggles.push_back(t);
  }
  ui.Frames(1);
  ui.Click(toggles[2]->gameObject());
  EXPECT_FALSE(toggles[0]->isOn());
  EXPECT_TRUE(toggles[2]->isOn());
  // One click causes two changes: the clicked toggle goes on and the group switches the first one
  // off, and each listener hears its own.
  EXPECT_EQ(changes[0], 1);
  EXPECT_EQ(changes[2], 1);
  ui.Click(toggles[2]->gameObject());  // the one that is on stays on
  EXPECT_TRUE(toggles[2]->isOn());
  EXPECT_EQ(changes[2], 1);
  // Outside a group a click switches off, and the listener hears it.
  toggles[2]->setGroup(nullptr);
  ui.Click(toggles[2]->gameObject());
  EXPECT_FALSE(toggles[2]->isOn());
  EXPECT_EQ(changes[2], 2);
}

TEST_F(EventSystemTest, AClickSentInCodeReachesTheButtonAndListenersMayRemoveEachOther) {
  UiHarness ui;
  engine::Button* b = MakeButton(canvas_->gameObject(), "B", {0, 0});
  int first = 0, second = 0, later = 0;
  // Declared ahead of the first listener, which captures it by reference. It gets its real value
  // when the second listener is added, before anything is clicked.
  engine::Event<>::Id secondId = 0;
  b->onClick.AddListener([&] {
    ++first;
    b->onClick.RemoveListener(secondId);
    b->onClick.AddListener([&] { ++later; });  // heard from the next click on
    // The destruction takes effect with the next frame and not inside the call, so the button can
    // still be used after the click and a reference to it can be made.
    engine::Object::Destroy(&b->gameObject());
  });
  secondId = b->onClick.AddListener([&] { ++second; });
  engine::PointerEventData data(engine::EventSystem::current());
  // Calls the click handler directly, without pointer or ray cast, and returns true because the
  // object has one.
  EXPECT_TRUE(engine::ExecuteEvents::Execute(&b->gameObject(), data, &engine::IPointerClickHandler::OnPointerClick));
  EXPECT_EQ(first, 1);
  // The second listener was removed while the click was being handed out and before its turn, so
  // it must be skipped in this same round.
  EXPECT_EQ(second, 0);
  EXPECT_EQ(later, 0);
  engine::Ref<engine::GameObject> ref(&b->gameObject());
  ui.Frames(1);
  EXPECT_FALSE(ref);
  // Nothing is left to handle a click there.
  EXPECT_FALSE(engine::ExecuteEvents::Execute(ref.get(), data, &engine::IPointerClickHandler::OnPointerClick));
}

TEST_F(EventSystemTest, APointerThatNeverReportedAPositionHoversAndPressesNothing) {
  // A rectangle over the screen's bottom-left corner, where a pointer without
  // a position would seem to be (0, 0).
  engine::Runtime::Reset();
  MakeEventSystem();
  engine::Canvas* canvas = MakeCanvas<CountingRaycaster>("Canvas");
  auto* caster = canvas->GetComponent<CountingRaycaster>();
  UiHarness ui;
  engine::RectTransform* corner = MakeRect(canvas->gameObject(), "Corner", {50, 50}, {100, 100}, {0, 0});
  corner->gameObject().AddComponent<engine::Image>();
  auto* log = corner->gameObject().AddComponent<PointerLog>();
  engine::EventSystem* es = engine::EventSystem::current();

  // No pointer position has been fed in yet. The rectangle covers 0 to 100 on both axes, so a
  // default position of (0, 0) would touch it and leave an "enter" in the log.
  ui.Frames(3);
  EXPECT_FALSE(engine::Input::mousePresent());
  EXPECT_FALSE(es->IsPointerOverGameObject());
  // Mouse0 pressed and released as a key without a pointer: the button
  // reads as pressed, but no object is under the pointer.
  ui.input().Press(engine::KeyCode::Mouse0);
  ui.Frames(1);
  EXPECT_TRUE(engine::Input::GetMouseButtonDown(0));
  ui.input().Release(engine::KeyCode::Mouse0);
  ui.Frames(1);
  EXPECT_TRUE(engine::Input::GetMouseButtonUp(0));
  EXPECT_EQ(log->log, "");
  // Stronger than an empty log: without a pointer position the event system does not even ask for
  // a ray cast.
  EXPECT_EQ(caster->casts, 0);

  // Once the pointer reports a position it hovers, presses and clicks.
  ui.input().MovePointer({50, 50});
  ui.Frames(1);
  EXPECT_TRUE(engine::Input::mousePresent());
  EXPECT_TRUE(es->IsPointerOverGameObject());
  EXPECT_EQ(log->log, "enter ");
  EXPECT_GT(caster->casts, 0);
  // Moves within the rectangle, so the log gets no second "enter" before the press.
  ui.Click(Vec2{60, 40});
  ui.input().MovePointer({400, 300});
  ui.Frames(1);
  EXPECT_EQ(log->log, "enter down up click exit ");
  EXPECT_FALSE(es->IsPointerOverGameObject());

  // A reset of the input state forgets the pointer again (its position
  // reads (0, 0) once more).
  engine::Input::Reset();
  EXPECT_FALSE(engine::Input::mousePresent());
  ui.Frames(2);
  // The pointer had already left the rectangle before the reset, so forgetting it adds no further
  // "exit".
  EXPECT_EQ(log->log, "enter down up click exit ");
  ui.input().MovePointer({50, 50});
  ui.Frames(1);
  EXPECT_EQ(log->log, "enter down up click exit enter ");
}

struct GroupCase {
  const char* name;
  // Changes the groups between frames: one on the outer panel, two (a, b)
  // on the inner panel that holds the button.
  std::function<void(engine::CanvasGroup& outer, engine::CanvasGroup& a, engine::CanvasGroup& b)> change;
  // Whether the button must show its disabled colour and refuse interaction after the change.
  bool disabled;
};

const GroupCase kGroupCases[] = {
    {"nothing changed", [](auto&, auto&, auto&) {}, false},
    {"outer group not interactable", [](auto& outer, auto&, auto&) { outer.interactable = false; }, true},
    {"inner group not interactable", [](auto&, auto&, auto& b) { b.interactable = false; }, true},
    {"inner group ignores the outer one",
     [](auto& outer, auto& a, auto&) {
       outer.interactable = false;
       // The ignoring group cuts off everything above its object, so the outer group's ban no
       // longer reaches the button.
       a.ignoreParentGroups = true;
     },
     false},
    {"ignoring the parents still heeds a group on the same object",
     [](auto&, auto& a, auto& b) {
       a.ignoreParentGroups = true;
       // Both groups sit on the same object, and ignoring parents does not cover such a neighbour,
       // so its ban still counts.
       b.interactable = false;
     },
     true},
    {"a switched-off group ignores nothing",
     [](auto& outer, auto& a, auto&) {
       outer.interactable = false;
       a.ignoreParentGroups = true;
       // Once disabled, this group no longer cuts off its parents, and the outer ban reaches the
       // button again.
       a.setEnabled(false);
     },
     true},
    {"a removed group forbids nothing",
     [](auto& outer, auto&, auto&) { engine::Object::DestroyImmediate(&outer); }, false},
};

TEST_F(EventSystemTest, ButtonsShowTheStateTheirCanvasGroupsAllowOnTheNextFrame) {
  const engine::Color disabledColor{0.1f, 0.2f, 0.3f, 1};
  for (const GroupCase& c : kGroupCases) {
    SCOPED_TRACE(c.name);
    engine::Runtime::Reset();
    MakeEventSystem();
    engine::Canvas* canvas = MakeCanvas("Canvas");
    engine::RectTransform* outerPanel = MakeRect(canvas->gameObject(), "Outer", {0, 0}, {400, 300});
    auto* outer = outerPanel->gameObject().AddComponent<engine::CanvasGroup>();
    engine::RectTransform* innerPanel = MakeRect(outerPanel->gameObject(), "Inner", {0, 0}, {300, 200});
    auto* a = innerPanel->gameObject().AddComponent<engine::CanvasGroup>();
    auto* b = innerPanel->gameObject().AddComponent<engine::CanvasGroup>();
    engine::Button* button = MakeButton(innerPanel->gameObject(), "Button", {0, 0});
    // Without a fade the tint jumps to its new colour at once. With one, the check a single frame
    // later could catch a colour in between.
    button->colors.fadeDuration = 0;
    button->colors.disabledColor = disabledColor;
    auto* image = button->GetComponent<engine::Image>();
    button->targetGraphic = image;
    Frames(2);
    // Makes sure that the button starts out enabled, so a disabled tint seen later comes from the
    // change.
    ASSERT_NE(image->tint(), disabledColor);

    c.change(*outer, *a, *b);
    Frames(1);
    // Comparing two truth values checks both directions: the disabled colour must appear where it
    // is expected and stay away where it is not.
    EXPECT_EQ(image->tint() == disabledColor, c.disabled);
    EXPECT_EQ(button->IsInteractable(), !c.disabled);
  }
}

}  // namespace
}  // namespace cragway::test
