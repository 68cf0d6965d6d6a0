// The in-level interface on the real "GameUI" scene, driven through its
// pedals, keys and buttons the way a player would.

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/storage/Files.h"
#include "core/SceneLoader.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "level/CameraScript.h"
#include "level/FuelGaugeScript.h"
#include "level/GaugeScript.h"
#include "level/PedalButton.h"
#include "level/RefuelOffers.h"
#include "level/RidePreview.h"
#include "services/Localization.h"
#include "tests/level/RideFixture.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;
namespace KeyCode = engine::KeyCode;

std::string TextOf(const engine::Ref<engine::Text>& t) { return t ? t->text() : "<none>"; }
bool Active(const engine::Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

struct TestOffers final : IRideOffers {
  std::vector<std::string> events;
  bool IsRewardedReady(const std::string&) override { return false; }
  void ShowRewarded(const std::string&, std::function<void(bool)> done) override { done(false); }
  void CustomEvent(const std::string& name) override { events.push_back(name); }
};

class UIScriptTest : public RideTest {
 protected:
  void SetUp() override {
    offers = std::make_shared<TestOffers>();
    RideTest::SetUp();
    config->values.refuelGems = 10;
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    harness.reset();
    RideTest::TearDown();
  }
  void InstallServices() override {
    RideTest::InstallServices();
    RefuelOffers::Set(offers);
  }
  // Holds the pointer down on an object for a frame.
  void PointerDownOn(const GameObject& g) {
    const engine::Vec2 p = UiHarness::ScreenCenterOf(g);
    harness->input().MovePointer(p);
    Frames(1);
    harness->input().PointerDown(p);
    Frames(1);
  }
  void PointerUpOn(const GameObject& g) {
    harness->input().PointerUp(UiHarness::ScreenCenterOf(g));
    Frames(1);
  }

  std::shared_ptr<TestOffers> offers;
  std::unique_ptr<UiHarness> harness;
};

TEST_F(UIScriptTest, PedalsSwapWithInvertedAcceleration) {
  struct Case {
    int inverted;
    bool left;  // the pedal pressed
    bool go, stop;
  };
  const Case cases[] = {
      {0, false, true, false},
      {0, true, false, true},
      {1, true, true, false},
      {1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "InvertedAcceleration " << c.inverted << ", " << (c.left ? "left" : "right")
                                    << " pedal");
    engine::PlayerPrefs::SetInt("InvertedAcceleration", c.inverted);
    Load();
    WaitForInterface();
    const GameObject& pedal = *(c.left ? hud().leftPedal : hud().rightPedal).get();
    PointerDownOn(pedal);
    EXPECT_EQ(level->pedalInput().go(), c.go);
    EXPECT_EQ(level->pedalInput().stop(), c.stop);
    EXPECT_EQ(level->go, c.go);
    PointerUpOn(pedal);
    EXPECT_FALSE(level->pedalInput().go());
    EXPECT_FALSE(level->pedalInput().stop());
    // The keys follow the pedals' meaning, not their side: right drives.
    harness->input().Press(KeyCode::RightArrow);
    Frames(1);
    EXPECT_TRUE(level->pedalInput().go());
    EXPECT_TRUE((c.inverted ? hud().leftPedal : hud().rightPedal)->GetComponent<PedalButton>()->pressed());
    harness->input().Release(KeyCode::RightArrow);
    Frames(1);
    EXPECT_FALSE(level->pedalInput().go());
  }
}

// A pedal key that went down while the level was still loading drives as
// soon as the ride is handed over, and lets go like any other.
TEST_F(UIScriptTest, PedalKeyHeldThroughTheLoadingDrivesAtOnce) {
  harness->input().Press(KeyCode::RightArrow);
  Frames(1);
  Load();
  WaitForInterface();
  Frames(1);
  EXPECT_TRUE(level->pedalInput().go());
  harness->input().Release(KeyCode::RightArrow);
  Frames(1);
  EXPECT_FALSE(level->pedalInput().go());
}

TEST_F(UIScriptTest, CoinCounterClimbsOneValuePerFrame) {
  Load();
  WaitForInterface();
  EXPECT_EQ(TextOf(hud().coinsText), "0");
  level->coins = 100;
  std::vector<std::string> shown;
  for (int i = 0; i < 18; ++i) {
    Frames(1);
    shown.push_back(TextOf(hud().coinsText));
  }
  const std::vector<std::string> expected = {"21", "37", "50", "61", "69", "76", "81", "85", "89",
                                             "92", "94", "96", "97", "98", "99", "100", "100", "100"};
  EXPECT_EQ(shown, expected);
}

TEST_F(UIScriptTest, CoinCounterCountsFromMinusOneOnItsFirstStep) {
  // The counter starts at -1: no coins show 0, a first frame with 100 shows 20.
  EXPECT_EQ(RideHud::NextCoinCount(-1, 0), 0);
  EXPECT_EQ(RideHud::NextCoinCount(-1, 100), 20);
  GameObject* holder = GameObject::Create("UI");
  auto* text = GameObject::CreateChild(*holder, "Coins")->AddComponent<engine::Text>();
  auto* hud = holder->AddComponent<RideHud>();
  hud->coinsText.reset(text);
  RideState ride;
  ride.coins = 100;
  hud->Refresh(ride);
  EXPECT_EQ(text->text(), "20");
  hud->Refresh(ride);
  EXPECT_EQ(text->text(), "37");
}

TEST_F(UIScriptTest, TimeShowsTenthsWhileRidingAndHundredthsAtTheEnd) {
  // The display shows whatever ride state it is given.
  GameObject* holder = GameObject::Create("UI");
  GameObject* label = GameObject::CreateChild(*holder, "Time");
  auto* text = label->AddComponent<engine::Text>();
  auto* u = holder->AddComponent<RideHud>();
  u->timeText.reset(text);
  RideState ride;
  struct Case {
    float time;
    bool finished;
    std::string shown;
  };
  const Case cases[] = {
      {1.0f, false, "1.0"},   {1.05f, false, "1.0"},   // less than a tenth on: unchanged
      {1.1f, false, "1.1"},   {59.54f, false, "59.5"}, {61.56f, false, "1:01.5"},
      {59.5f, true, "59.50"}, {61.5f, true, "1:01.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << (c.finished ? " finished" : " riding"));
    ride.time = c.time;
    ride.finished = c.finished;
    u->Refresh(ride);
    EXPECT_EQ(text->text(), c.shown);
  }
}

TEST_F(UIScriptTest, GemRefuelsCostTheBaseThenThreeAndFiveTimesIt) {
  Load();
  StartRide();
  GameManager::setJams(100);
  car().remainingFuel = 0;
  Frames(2);
  ASSERT_TRUE(ride().outOfFuel);
  EXPECT_TRUE(Active(refuel().refuelPromptPanel));
  EXPECT_FALSE(Active(refuel().refuelPromptWatchAdButton));  // no advertisement is ever ready yet
  EXPECT_EQ(TextOf(refuel().refuelPromptJamsText), "10");
  EXPECT_EQ(TextOf(refuel().refuelPromptWalletText), "Your gems: 100");

  struct Step {
    int32_t jamsAfter;
    std::string nextPrice;
  };
  const Step steps[] = {{90, "30"}, {60, "50"}, {10, "70"}};
  float time = level->racingTime;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.nextPrice);
    car().remainingFuel = 0;
    Frames(1);
    harness->Click(refuel().refuelPromptJamsButton->gameObject());
    EXPECT_EQ(GameManager::jams(), s.jamsAfter);
    EXPECT_FLOAT_EQ(car().remainingFuel, 1);
    EXPECT_GE(level->racingTime, time + 2);  // a paid refuel costs two seconds
    time = level->racingTime;
    EXPECT_FALSE(Active(refuel().refuelPromptPanel));
    EXPECT_EQ(TextOf(refuel().refuelPromptJamsText), s.nextPrice);
  }
  EXPECT_EQ(offers->events, std::vector<std::string>(3, "refuel.jams"));

  // Too few gems for 70: the prompt says so, and neither the R key nor the
  // button takes gems or gives fuel.
  car().remainingFuel = 0;
  Frames(1);
  EXPECT_EQ(TextOf(refuel().refuelPromptWalletText), "Not enough gems: you have 10");
  harness->PressKey('r');
  harness->Click(refuel().refuelPromptJamsButton->gameObject());
  EXPECT_EQ(GameManager::jams(), 10);
  EXPECT_FLOAT_EQ(car().remainingFuel, 0);
  EXPECT_TRUE(Active(refuel().refuelPromptPanel));
  // Gems bought meanwhile show at once.
  GameManager::setJams(75);
  Frames(1);
  EXPECT_EQ(TextOf(refuel().refuelPromptWalletText), "Your gems: 75");
}

// The prompt's buttons answer the pointer and the keys with a visible change
// of tint: brighter under the mouse, darker while pressed, lit when focused.
TEST_F(UIScriptTest, ButtonsShowHoverPressAndFocus) {
  Load();
  StartRide();
  car().remainingFuel = 0;
  Frames(2);
  ASSERT_TRUE(Active(refuel().refuelPromptPanel));
  engine::Button& jams = *refuel().refuelPromptJamsButton;
  engine::Button& giveUp = *refuel().refuelPromptGiveUpButton;
  auto tint = [](engine::Button& b) { return b.targetGraphic->tint().r; };
  Frames(10);  // fades done
  const float normal = tint(jams);
  const engine::Vec2 over = UiHarness::ScreenCenterOf(jams.gameObject());
  harness->input().MovePointer(over);
  Frames(10);
  EXPECT_GT(tint(jams), normal + 0.1f) << "no highlight under the mouse";
  EXPECT_GT(tint(giveUp), normal + 0.05f) << "giving up has the focus from the start";
  GameManager::setJams(0);  // a press that cannot pay: the prompt stays up
  harness->input().PointerDown(over);
  Frames(10);
  EXPECT_LT(tint(jams), normal - 0.1f) << "no pressed look";
  harness->input().PointerUp(over);
  harness->input().MovePointer({1, 1});
  Frames(10);
  ASSERT_TRUE(Active(refuel().refuelPromptPanel));
  // The press focused the button; the keys move the focus down to give up.
  const float focused = tint(jams);
  EXPECT_GT(focused, normal + 0.05f) << "no focus look";
  harness->input().SetAxis(1, -1);
  Frames(2);
  harness->input().SetAxis(1, 0);
  Frames(10);
  EXPECT_FLOAT_EQ(tint(giveUp), focused);
  EXPECT_FLOAT_EQ(tint(jams), normal);
}

TEST_F(UIScriptTest, RefuelPriceOfZeroOrLessRefuelsForFree) {
  // A negative configured price counts as 0: refuelling never pays out gems.
  for (int32_t base : {0, -5}) {
    SCOPED_TRACE(testing::Message() << "base price " << base);
    config->values.refuelGems = base;
    Load();
    StartRide();
    GameManager::setJams(7);
    car().remainingFuel = 0;
    Frames(2);
    ASSERT_TRUE(Active(refuel().refuelPromptPanel));
    EXPECT_EQ(TextOf(refuel().refuelPromptJamsText), "0");
    const float time = level->racingTime;
    harness->Click(refuel().refuelPromptJamsButton->gameObject());
    EXPECT_FLOAT_EQ(car().remainingFuel, 1);
    EXPECT_EQ(GameManager::jams(), 7);
    EXPECT_GE(level->racingTime, time + 2);
    EXPECT_EQ(TextOf(refuel().refuelPromptJamsText), "0");
  }
}

TEST_F(UIScriptTest, PedalSourcesHoldTheirOwnAndAKeyLetGoWhileEmptyIsLetGo) {
  Load();
  WaitForInterface();
  PedalInput& pedals = level->pedalInput();
  // The on-screen pedal and its key: letting go of one leaves the other holding.
  PointerDownOn(*hud().rightPedal);
  harness->input().Press(KeyCode::RightArrow);
  Frames(1);
  harness->input().Release(KeyCode::RightArrow);
  Frames(1);
  EXPECT_TRUE(pedals.go());
  EXPECT_TRUE(level->go);
  PointerUpOn(*hud().rightPedal);
  EXPECT_FALSE(pedals.go());
  // The built-in driver's pedal is its own too.
  pedals.Set(PedalSource::Autopilot, Pedal::Reverse, true);
  harness->input().Press(KeyCode::LeftArrow);
  Frames(1);
  harness->input().Release(KeyCode::LeftArrow);
  Frames(1);
  EXPECT_TRUE(pedals.stop());
  pedals.Set(PedalSource::Autopilot, Pedal::Reverse, false);
  EXPECT_FALSE(pedals.stop());

  // A key held when the tank runs dry and let go meanwhile does not drive on after a refuel.
  harness->input().Press(KeyCode::RightArrow);
  Frames(2);
  ASSERT_TRUE(level->racing());
  car().remainingFuel = 0;
  Frames(2);
  ASSERT_TRUE(ride().outOfFuel);
  harness->input().Release(KeyCode::RightArrow);
  Frames(1);
  level->Refuel(false);
  Frames(2);
  EXPECT_FALSE(pedals.go());
  EXPECT_FALSE(car().go);
  EXPECT_FALSE(hud().rightPedal->GetComponent<PedalButton>()->pressed());
}

TEST_F(UIScriptTest, AfterTheEndAStateChangeBringsTheNextLevelOfferUpToDate) {
  Load();
  StartRide();
  EXPECT_TRUE(ui().listeningToStateChanges());
  DriveTo(kLengthUnits + 1);
  Seconds(3.5f);
  ASSERT_TRUE(ui().gameEnded());
  ASSERT_TRUE(Active(endPanel().nextLevelPanel));
  // Something hid the offer; the next announced change shows it again.
  endPanel().nextLevelPanel->SetActive(false);
  endPanel().nextButton->SetActive(false);
  Frames(1);
  EXPECT_FALSE(Active(endPanel().nextLevelPanel));
  GameManager::StateChanged();
  Frames(1);
  EXPECT_TRUE(Active(endPanel().nextLevelPanel));
  EXPECT_TRUE(Active(endPanel().nextButton));
  EXPECT_EQ(TextOf(endPanel().nextLevelName), LevelName::GetLevelName(*GameManager::nextLevel()));
}

TEST_F(UIScriptTest, RidePreviewPutsTheRideIntoItsStateAtFortyMetres) {
  struct Case {
    const char* state;
    bool paused, outOfFuel, fuelLow;
  };
  const Case cases[] = {
      {"pause", true, false, false},
      {"fuel", false, true, false},
      {"lowfuel", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    GameObject* holder = GameObject::Create("Preview");
    auto* preview = holder->AddComponent<RidePreview>();
    preview->state = c.state;
    GameObject::DontDestroyOnLoad(holder);
    Load();
    StartRide();
    DriveTo(20);  // 30 m: too early
    EXPECT_FALSE(preview->applied());
    DriveTo(30);  // 45 m
    Frames(2);
    EXPECT_TRUE(preview->applied());
    EXPECT_EQ(level->paused(), c.paused);
    EXPECT_EQ(Active(ui().pausePanel), c.paused);
    EXPECT_EQ(ride().outOfFuel, c.outOfFuel);
    EXPECT_EQ(Active(refuel().refuelPromptPanel), c.outOfFuel);
    EXPECT_EQ(ride().fuelLow, c.fuelLow || c.outOfFuel);
    engine::Object::DestroyImmediate(holder);
  }
}

// The ride's readers of the remote configuration see a new record's values
// without a configuration service and the configuration in force with one.
TEST_F(UIScriptTest, TheRideReadsTheRemoteConfigurationInForce) {
  RemoteConfiguration changed;
  changed.refuelGems = 12;
  changed.fuelDisabled = true;
  for (const std::optional<RemoteConfiguration>& inForce : {std::optional<RemoteConfiguration>(), std::optional(changed)}) {
    SCOPED_TRACE(inForce ? "configuration set" : "no configuration service");
    Restart();
    if (inForce) config->values = *inForce;
    else GameServices::SetRemoteConfiguration(nullptr);
    const RemoteConfiguration expected = inForce.value_or(RemoteConfiguration{});
    Load();
    WaitForInterface();
    EXPECT_EQ(level->fuelDisabled, expected.fuelDisabled);
    EXPECT_EQ(refuel().refuelGemsBase, expected.refuelGems);
    EXPECT_EQ(refuel().refuelGems, expected.refuelGems);
  }
}

TEST_F(UIScriptTest, GivingUpFromThePauseMenuEndsWithTheReason) {
  struct Case {
    const char* name;
    bool emptyTank, driverDown;
    std::string reason, title;
  };
  const Case cases[] = {
      {"full tank", false, false, "user", "RIDE OVER"},
      {"empty tank", true, false, "fuel", "OUT OF FUEL!"},
      {"driver down", false, true, "crash", "CRASHED!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load();
    StartRide();
    DriveTo(30);
    if (c.emptyTank) car().remainingFuel = 0;
    if (c.driverDown) car().driverDown = true;
    harness->PressKey(KeyCode::Escape);
    ASSERT_TRUE(level->paused());
    ASSERT_TRUE(Active(ui().pausePanel));
    harness->Click(ui().giveUpButton->gameObject());
    EXPECT_FALSE(level->playing());
    EXPECT_EQ(level->endReason, c.reason);
    EXPECT_FALSE(Active(ui().pausePanel));
    EXPECT_FALSE(Active(hud().hudPanel));
    EXPECT_TRUE(Active(endPanel().gameOverPanel));
    EXPECT_EQ(TextOf(endPanel().gameOverText), c.title);
    EXPECT_EQ(TextOf(endPanel().gameOverDistanceText), "45m");
    // The first ride of the level is its best distance; the later ones do
    // not go farther and earn no badge.
    const bool first = &c == &cases[0];
    EXPECT_EQ(ride().improvement, first ? PlayerData::Score::Improvement::Distance : PlayerData::Score::Improvement::None);
    EXPECT_EQ(Active(endPanel().bestDistanceBadge), first);
    EXPECT_FALSE(Active(endPanel().bestTimeBadge));
  }
}

// A ride whose result cannot be written says so on the end panel, and shows
// no best badge for a best that was not kept.
TEST_F(UIScriptTest, EndPanelTellsWhenTheRideCouldNotBeSaved) {
  for (bool diskFull : {false, true}) {
    SCOPED_TRACE(diskFull ? "disk full" : "saved");
    ResetStorage();
    Load();
    StartRide();
    DriveTo(30);
    if (diskFull)
      engine::files::SetFaultHookForTesting([](const char* op, const std::string&) { return std::string(op) == "write" ? ENOSPC : 0; });
    harness->PressKey(KeyCode::Escape);
    harness->Click(ui().giveUpButton->gameObject());
    engine::files::SetFaultHookForTesting(nullptr);
    ASSERT_TRUE(Active(endPanel().gameOverPanel));
    EXPECT_EQ(GameManager::lastSaveSucceeded(), !diskFull);
    EXPECT_EQ(Active(endPanel().notSavedBadge), diskFull);
    EXPECT_EQ(Active(endPanel().bestDistanceBadge), !diskFull);
  }
}

// Return at the end panel goes to its focused button alone: one scene load,
// not a second one refused while the first is under way.
TEST_F(UIScriptTest, ReturnAtTheEndPanelStartsOneLoad) {
  Load();
  GameObject::Create("Loader")->AddComponent<SceneLoader>();
  StartRide();
  DriveTo(30);
  harness->PressKey(KeyCode::Escape);
  harness->Click(ui().giveUpButton->gameObject());
  ASSERT_TRUE(Active(endPanel().gameOverPanel));
  engine::LogCapture log;
  harness->PressKey(KeyCode::Return);
  EXPECT_FALSE(log.contains("another load is under way"));
}

// A controller alone works the ride's panels, and the focus always comes
// back: the out-of-fuel prompt starts on giving up (as Return there does),
// B pauses over it and resumes back to it, A gives up, and on the result B
// leaves for the garage.
TEST_F(UIScriptTest, ControllerWorksTheRidePanelsAndTheFocusComesBack) {
  Load();
  StartRide();
  auto* es = engine::EventSystem::current();
  auto selected = [es] { return es->currentSelectedGameObject(); };
  EXPECT_EQ(selected(), nullptr) << "nothing on the heads-up display takes the focus while riding";
  harness->PressKey(KeyCode::RightArrow);
  EXPECT_EQ(selected(), nullptr) << "the pedal keys do not move a focus either";
  car().remainingFuel = 0;
  Frames(2);
  ASSERT_TRUE(Active(refuel().refuelPromptPanel));
  GameObject* giveUp = &refuel().refuelPromptGiveUpButton->gameObject();
  EXPECT_EQ(selected(), giveUp);
  harness->PressKey(KeyCode::JoystickButton1);
  ASSERT_TRUE(level->paused());
  EXPECT_EQ(selected(), &ui().resumeButton->gameObject());
  harness->PressKey(KeyCode::JoystickButton1);
  EXPECT_FALSE(level->paused());
  EXPECT_EQ(selected(), giveUp) << "back on the prompt's button";
  harness->PressKey(KeyCode::UpArrow);
  EXPECT_EQ(selected(), &refuel().refuelPromptJamsButton->gameObject());
  harness->PressKey(KeyCode::DownArrow);
  harness->PressKey(KeyCode::JoystickButton0);
  EXPECT_FALSE(level->playing()) << "A on the focused give-up";
  ASSERT_TRUE(Active(endPanel().gameOverPanel));
  EXPECT_EQ(selected(), &endPanel().retryButton->gameObject());
  harness->PressKey(KeyCode::JoystickButton1);
  EXPECT_EQ(GameManager::menuTarget(), MenuTarget::Garage);
}

// Records the events reported to the online client.
struct EventLog final : IOnlineClient {
  std::vector<std::tuple<std::string, int32_t, nlohmann::json>> events;
  void BuyLevel(const std::string&, const Price&) override {}
  void BuyVehicle(const std::string&, std::function<void(bool)>) override {}
  void SendRide(const RideUpload&, GhostBytesSource) override {}
  void Auth(const nlohmann::json&) override {}
  void LogEvent(const std::string& name, int32_t value, const nlohmann::json& data) override {
    events.emplace_back(name, value, data);
  }
};

TEST_F(UIScriptTest, EscapePausesAndResumesAndPausedKeysDriveNothing) {
  auto log = std::make_shared<EventLog>();
  Load();
  GameServices::SetOnline(log);
  StartRide();
  Throttle(false);
  harness->PressKey(KeyCode::Escape);
  ASSERT_TRUE(level->paused());
  // The pause is reported to the service: "pause", value 0, no data.
  ASSERT_EQ(log->events.size(), 1u);
  EXPECT_EQ(std::get<0>(log->events[0]), "pause");
  EXPECT_EQ(std::get<1>(log->events[0]), 0);
  EXPECT_TRUE(std::get<2>(log->events[0]).is_null());
  harness->input().Press(KeyCode::RightArrow);
  Frames(1);
  EXPECT_FALSE(level->pedalInput().go());
  harness->input().Release(KeyCode::RightArrow);
  harness->Click(ui().resumeButton->gameObject());
  EXPECT_FALSE(level->paused());
  EXPECT_FALSE(Active(ui().pausePanel));
  harness->PressKey('p');
  EXPECT_TRUE(level->paused());
  harness->PressKey(KeyCode::Escape);
  EXPECT_FALSE(level->paused());
}

TEST_F(UIScriptTest, ProgressBarPlacesTheMarkersAlongTheBar) {
  Load();
  StartRide();
  DriveTo(100);  // half way: 150 m of 300
  auto x = [](const engine::Ref<GameObject>& g) { return g->GetComponent<engine::RectTransform>()->anchoredPosition().x; };
  const float start = x(hud().goalMarker) - hud().progressLength;
  ASSERT_GT(hud().progressLength, 0);
  EXPECT_NEAR(x(hud().positionMarker), start + 0.5f * hud().progressLength, 0.01f);
  EXPECT_FALSE(Active(hud().ghostPositionMarker));  // no ghost in this ride
  RideState shown = ride();
  shown.bestProgress = 0.25f;
  hud().Refresh(shown);
  EXPECT_NEAR(x(hud().bestDistanceMarker), start + 0.25f * hud().progressLength, 0.01f);
  // A marker object put in place of another is the one placed from then on.
  GameObject& bar = hud().bestDistanceMarker->transform().parent()->gameObject();
  GameObject* other = GameObject::CreateChild(bar, "OtherMarker");
  other->AddComponent<engine::RectTransform>();
  const engine::Ref<GameObject> old = hud().bestDistanceMarker;
  hud().bestDistanceMarker.reset(other);
  shown.bestProgress = 0.75f;
  hud().Refresh(shown);
  EXPECT_NEAR(x(hud().bestDistanceMarker), start + 0.75f * hud().progressLength, 0.01f);
  EXPECT_NEAR(x(old), start + 0.25f * hud().progressLength, 0.01f);  // the old one is left alone
}

TEST_F(UIScriptTest, NumberTextsFollowTheirNumbersAndAnyOtherWriter) {
  // The display shows whatever ride state it is given.
  GameObject* holder = GameObject::Create("UI");
  auto* distance = GameObject::CreateChild(*holder, "Distance")->AddComponent<engine::Text>();
  auto* time = GameObject::CreateChild(*holder, "Time")->AddComponent<engine::Text>();
  auto* spare = GameObject::CreateChild(*holder, "Spare")->AddComponent<engine::Text>();
  auto* u = holder->AddComponent<RideHud>();
  u->distanceText.reset(distance);
  u->timeText.reset(time);
  RideState ride;
  ride.finished = true;
  ride.meters = 12;
  ride.time = 3.25f;
  u->Refresh(ride);
  EXPECT_EQ(distance->text(), "12m");
  EXPECT_EQ(time->text(), "3.25");
  // Another writer changes the texts while the numbers stay: the next frame shows the numbers again.
  distance->setText("x");
  time->setText("y");
  u->Refresh(ride);
  EXPECT_EQ(distance->text(), "12m");
  EXPECT_EQ(time->text(), "3.25");
  // New numbers, a new unit, a new text object.
  ride.meters = 13;
  ride.time = 4.5f;
  u->Refresh(ride);
  EXPECT_EQ(distance->text(), "13m");
  EXPECT_EQ(time->text(), "4.50");
  u->metreAbbreviation = " M";
  u->Refresh(ride);
  EXPECT_EQ(distance->text(), "13 M");
  u->distanceText.reset(spare);
  u->Refresh(ride);
  EXPECT_EQ(spare->text(), "13 M");
  // Back to the first object, which kept the old text meanwhile.
  distance->setText("13 M?");
  u->distanceText.reset(distance);
  u->Refresh(ride);
  EXPECT_EQ(distance->text(), "13 M");
}

TEST_F(UIScriptTest, FuelValueReachesWhicheverGaugeIsSet) {
  GameObject* holder = GameObject::Create("UI");
  auto* u = holder->AddComponent<RideHud>();
  RideState ride;
  auto* first = GameObject::CreateChild(*holder, "Gauge")->AddComponent<FuelGaugeScript>();
  auto* second = GameObject::CreateChild(*holder, "Gauge2")->AddComponent<GaugeScript>();
  u->fuelGauge.reset(&first->gameObject());
  ride.fuel = 0.5f;
  u->Refresh(ride);
  EXPECT_EQ(first->value, 0.5f);
  u->fuelGauge.reset(&second->gameObject());
  ride.fuel = 0.25f;
  u->Refresh(ride);
  EXPECT_EQ(second->value, 0.25f);
  EXPECT_EQ(first->value, 0.5f);
  // A gauge added later to the object in use is written too.
  auto* added = second->gameObject().AddComponent<FuelGaugeScript>();
  ride.fuel = 0.125f;
  u->Refresh(ride);
  EXPECT_EQ(added->value, 0.125f);
  EXPECT_EQ(second->value, 0.125f);
}

TEST_F(UIScriptTest, InstructionsShowForTheirTypeAndFadeAtTheFirstPedalPress) {
  using Type = UIScript::InstructionType;
  struct Case {
    bool tv;
    std::optional<Type> type;  // none: the device decides
    int shown;                 // 0 mobile (touch), 1 desktop, 2 TV
  };
  const Case cases[] = {
      {false, std::nullopt, 1}, {true, std::nullopt, 2}, {false, Type::Mobile, 0}, {false, Type::TV, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tv " << c.tv << ", shown " << c.shown);
    device->tv = c.tv;
    Load();
    WaitForInterface();
    if (c.type) ui().ShowInstructions(*c.type);
    else ui().ShowInstructions();
    const engine::Ref<GameObject> panels[] = {ui().mobileInstructionsPanel, ui().desktopInstructionsPanel,
                                              ui().tvInstructionsPanel};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Active(panels[i]), i == c.shown) << i;
    Frames(30);
    auto* group = panels[c.shown]->GetComponent<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    PointerDownOn(*hud().rightPedal);
    Frames(30);
    EXPECT_TRUE(panels[c.shown]->GetComponent<engine::Animator>()->GetBool("Hidden"));
    EXPECT_FLOAT_EQ(group->alpha, 0);
    PointerUpOn(*hud().rightPedal);
  }
}

// The screen rectangle of an interface object: min x, min y, max x, max y.
engine::Vec4 ScreenRect(const GameObject& g) {
  engine::Vec3 c[4];
  g.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
  const engine::Vec2 a = engine::RectTransformUtility::WorldToScreenPoint(nullptr, c[0]);
  const engine::Vec2 b = engine::RectTransformUtility::WorldToScreenPoint(nullptr, c[2]);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Every text of the ride's interface, in each of the ten languages, fits
// the rectangle it is drawn in: during the ride, at the refuel prompt, in
// the pause menu and on the end panel.
TEST_F(UIScriptTest, EveryTextFitsItsRectangleInEveryLanguage) {
  const char* const languages[] = {"en", "de", "es", "fr", "hi", "ja", "pt", "tr", "zh-Hans", "zh-Hant"};
  for (const char* language : languages) {
    SCOPED_TRACE(language);
    Localization::SetLanguage(language);
    ASSERT_EQ(Localization::Language(), language);
    Load();
    StartRide();
    GameManager::setJams(0);
    car().remainingFuel = 0;  // the prompt, saying the gems are too few
    Frames(2);
    auto check = [&](const char* stage) {
      Frames(1);
      GameObject* root = &hud().hudPanel->transform().root()->gameObject();
      for (engine::Text* t : root->GetComponentsInChildren<engine::Text>(true)) {
        if (t->text().empty() || !t->gameObject().activeInHierarchy()) continue;
        const engine::UiRect r = t->rectTransform()->rect();
        const engine::Vec2 m = t->LaidOutSize(t->shownFontSize());
        EXPECT_TRUE(m.x <= r.width + 0.5f && m.y <= r.height + 0.5f)
            << stage << ": " << t->gameObject().path() << " \"" << t->text() << "\" needs " << m.x << " x " << m.y
            << " in " << r.width << " x " << r.height << " at size " << t->shownFontSize();
      }
    };
    check("refuel prompt");
    level->Refuel(false);
    Frames(2);
    harness->PressKey(KeyCode::Escape);
    check("pause menu");
    ui().GiveUp();
    check("end panel");
    endPanel().ShowNext(true, &GameManager::settings().levels.back());
    check("end panel with the next level");
  }
  Localization::SetLanguage("en");
}

TEST_F(UIScriptTest, LayoutFitsTheScreenAtCommonSizes) {
  struct Size {
    int w, h;
  };
  // From 21:9 to 9:16.
  const Size sizes[] = {{1280, 720}, {1920, 1080}, {800, 600},  {2560, 1080},
                        {1024, 768}, {800, 800},   {768, 1024}, {720, 1280}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    engine::Screen::SetSize(size.w, size.h);
    Load();
    // The level's following camera, as the level scenes place it.
    GameObject* eye = GameObject::Create("Main Camera");
    auto* camera = eye->AddComponent<engine::Camera>();
    auto* follow = eye->AddComponent<CameraScript>();
    follow->perspective = true;
    StartRide();
    follow->Follow(&driver().gameObject(), level->EndPosition());
    DriveTo(30, 60);
    // The whole vehicle (a unit and more around its driver) in view, clear of the edges.
    const engine::Vec3 centre = driver().position() - engine::Vec3{0, 0.6f, 0};
    for (float dx : {-1.2f, 1.2f}) {
      const engine::Vec3 v = camera->WorldToViewportPoint(centre + engine::Vec3{dx, 0, 0});
      EXPECT_TRUE(v.x > 0.02f && v.x < 0.98f && v.y > 0.1f && v.y < 0.9f)
          << "vehicle end " << dx << " at viewport " << v.x << ", " << v.y;
    }
    // The parts of the display during the ride: inside the screen, none on another.
    std::vector<std::pair<std::string, engine::Vec4>> parts;
    for (const char* path : {"Coins", "Fuel", "Progress", "Distance", "Time", "PauseButton", "LeftPedal", "RightPedal"}) {
      GameObject* g = hud().hudPanel->FindChild(path);
      ASSERT_NE(g, nullptr) << path;
      parts.emplace_back(path, ScreenRect(*g));
    }
    // The instructions' text keeps off the pedals and the rest.
    GameObject* instructions = hud().hudPanel->parent()->FindChild("DesktopInstructions/Text");
    ASSERT_NE(instructions, nullptr);
    parts.emplace_back("DesktopInstructions", ScreenRect(*instructions));
    auto inside = [&](const std::string& name, engine::Vec4 r) {
      EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.z <= size.w + 0.5f && r.w <= size.h + 0.5f)
          << name << " leaves the screen: " << r.x << "," << r.y << " - " << r.z << "," << r.w;
    };
    for (size_t i = 0; i < parts.size(); ++i) {
      inside(parts[i].first, parts[i].second);
      for (size_t j = i + 1; j < parts.size(); ++j) {
        const engine::Vec4 a = parts[i].second, b = parts[j].second;
        const bool overlap = a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
        EXPECT_FALSE(overlap) << parts[i].first << " overlaps " << parts[j].first;
      }
    }
    harness->PressKey(KeyCode::Escape);
    inside("pause panel", ScreenRect(*ui().pausePanel->FindChild("Box")));
    ui().GiveUp();
    Frames(1);
    inside("result panel", ScreenRect(*endPanel().gameOverPanel->FindChild("Box")));
  }
  engine::Screen::SetSize(1280, 720);
}

}  // namespace
}  // namespace cragway::test
