// The house spots: which spot the player's state calls for, and a rewarded
// spot on screen (a hidden window under Xvfb): the vehicle moves, skipping
// comes after five seconds and gives nothing, the reward comes only at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "ads/MonetizationManager.h"
#include "core/GameManager.h"
#include "core/Utility.h"
#include "engine/storage/Files.h"
#include "engine/core/Application.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/EventSystem.h"
#include "ghosts/GhostFile.h"
#include "level/HouseSpots.h"
#include "tests/engine/render/GlTestSupport.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

// A new player: no profile, no settings.
void NewPlayer() {
  engine::files::Remove(Utility::DataFilePath("data"));
  engine::PlayerPrefs::DeleteAll();
}

// A ride of `vehicle` that rolls right at 10 units a second for `seconds`.
void WriteRide(const fs::path& dir, const std::string& vehicle, const std::string& level, float seconds = 30) {
  GhostFile file;
  file.Vehicle = vehicle;
  file.OriginX = 0;
  file.OriginY = 100;  // 1 unit up
  for (int i = 0; i < static_cast<int>(seconds / 0.08f); ++i) file.Add(4, 80, i % 20 < 10 ? 6 : -6, 0);
  fs::create_directories(dir);
  file.Save((dir / (vehicle + "@" + level + ".ghost")).string());
}

class HouseSpotsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    NewPlayer();
    dir = fs::path(engine::Application::temporaryCachePath()) / "spots-test";
    fs::remove_all(dir);
  }
  void TearDown() override {
    WorldTest::TearDown();
    fs::remove_all(dir);
    NewPlayer();
  }
  fs::path dir;
};

TEST_F(HouseSpotsTest, SpotsShowWhatThePlayerDoesNotOwnThenTheNextLevel) {
  WriteRide(dir, "crystal", "forest01");
  WriteRide(dir, "rover", "canyon01");
  WriteRide(dir, "nosuchcar", "forest01");  // not in the catalog: left out
  WriteRide(dir, "..crystal", "forest01");  // not a plain identifier: left out
  HouseSpots spots(dir.string());
  ASSERT_EQ(spots.rides().size(), 2u);
  EXPECT_EQ(spots.rides()[1].world, "canyon");

  struct Step {
    std::function<void()> state;
    SpotLink want;
  };
  const Step steps[] = {
      {[] {}, {SpotLink::Kind::Vehicle, "crystal"}},
      {[] { GameManager::AddVehicle("crystal", true); }, {SpotLink::Kind::World, "canyon"}},
      {[] {
         auto scores = GameManager::bestScores();
         PlayerData::Score s;
         s.Distance = 10;
         scores.insert_or_assign("canyon01", s);
         GameManager::setBestScores(scores);
       },
       {SpotLink::Kind::Level, "forest01"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.want.identifier);
    s.state();
    auto spot = spots.Choose();
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->link, s.want);
    EXPECT_TRUE(spots.IsReady(MonetizationManager::PlacementRefuel));
  }
  EXPECT_FALSE(spots.IsReady("someOtherPlacement"));
  // Nothing bundled: never ready, and a show fails at once.
  HouseSpots none((dir / "empty").string());
  EXPECT_FALSE(none.IsReady(MonetizationManager::PlacementFreeGift));
  std::optional<ShowResult> result;
  none.ShowVideo(MonetizationManager::PlacementFreeGift, [] { FAIL() << "no start without a spot"; },
                 [&](ShowResult r) { result = r; });
  EXPECT_EQ(result, ShowResult::Failed);
}

class HouseSpotScreenTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    engine::Window::instance()->SetSize(640, 360);
    NewPlayer();
    dir = fs::path(engine::Application::temporaryCachePath()) / "spots-screen";
    fs::remove_all(dir);
    WriteRide(dir, "crystal", "forest01");
    spots = std::make_shared<HouseSpots>(dir.string());
    MonetizationManager::SetService(spots);
    engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    harness.reset();
    GlTest::TearDown();
    fs::remove_all(dir);
    NewPlayer();
  }
  // Seconds of unscaled time in frames of a tenth.
  void Run(float seconds) { Frames(static_cast<int>(seconds * 10 + 0.5f), 0.1); }
  HouseSpotView& view() { return *spots->open(); }

  fs::path dir;
  std::shared_ptr<HouseSpots> spots;
  std::unique_ptr<UiHarness> harness;
};

// Pixels that differ between two frames.
int Changed(const engine::Texture2D& a, const engine::Texture2D& b) {
  int n = 0;
  for (int y = 0; y < a.height(); y += 2)
    for (int x = 0; x < a.width(); x += 2) {
      const Rgb p = ToRgb(a.GetPixel(x, y)), q = ToRgb(b.GetPixel(x, y));
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30;
    }
  return n;
}

TEST_F(HouseSpotScreenTest, ARewardedSpotMovesTheVehicleAndRewardsOnlyAtTheEnd) {
  std::vector<bool> answers;
  ASSERT_TRUE(MonetizationManager::IsReady(MonetizationManager::PlacementRefuel));
  MonetizationManager::Show(MonetizationManager::PlacementRefuel, [&](bool ok) { answers.push_back(ok); });
  ASSERT_NE(spots->open(), nullptr);
  EXPECT_FALSE(MonetizationManager::IsReady(MonetizationManager::PlacementRefuel));  // one at a time

  Run(1);
  const engine::Vec3 first = view().vehiclePosition();
  auto before = ReadScreen();
  Run(1);
  const engine::Vec3 second = view().vehiclePosition();
  auto after = ReadScreen();
  EXPECT_GT(second.x - first.x, 5.0f);  // about 10 units a second
  EXPECT_GT(Changed(*before, *after), 200) << "the picture did not change with the vehicle";

  Run(2.8f);  // 4.8 s
  EXPECT_FALSE(view().skipShown());
  Run(0.4f);  // 5.2 s
  EXPECT_TRUE(view().skipShown());
  Run(9.6f);  // 14.8 s
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(view().ended());
  Run(0.4f);
  EXPECT_EQ(answers, std::vector<bool>{true});
  Frames(1);
  EXPECT_EQ(spots->open(), nullptr);  // gone from the screen
  EXPECT_TRUE(MonetizationManager::IsReady(MonetizationManager::PlacementRefuel));
}

TEST_F(HouseSpotScreenTest, SkippingGivesNoRewardAndThePostRollClosesAfterThreeSeconds) {
  struct Case {
    const char* placement;
    float skipAt;       // the skip or close button shows from then on
    bool answer;        // what pressing it gives
  };
  const Case cases[] = {{MonetizationManager::PlacementDoubleEarnings, 5, false},
                        {MonetizationManager::PlacementEndOfLevelPostRoll, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement);
    std::vector<bool> answers;
    MonetizationManager::Show(c.placement, [&](bool ok) { answers.push_back(ok); });
    ASSERT_NE(spots->open(), nullptr);
    Run(c.skipAt - 0.3f);
    ASSERT_FALSE(view().skipShown());
    view().Skip();  // too early: nothing happens
    EXPECT_FALSE(view().ended());
    Run(0.6f);
    ASSERT_TRUE(view().skipShown());
    harness->Click(view().skipButton()->gameObject());
    EXPECT_EQ(answers, std::vector<bool>{c.answer});
    Frames(1);
    EXPECT_EQ(spots->open(), nullptr);
  }
}

TEST_F(HouseSpotScreenTest, TheSpotsButtonLeavesItsLinkForTheMenuAtAnyWindowSize) {
  SpotLinks::Clear();
  std::vector<bool> answers;
  MonetizationManager::Show(MonetizationManager::PlacementFreeGift, [&](bool ok) { answers.push_back(ok); });
  Run(1);
  // The picture follows the window's size, and so does the button's place.
  ASSERT_NE(view().picture(), nullptr);
  EXPECT_EQ(view().picture()->width(), 640);
  engine::Window::instance()->SetSize(800, 450);
  Run(0.2f);
  EXPECT_EQ(view().picture()->width(), 800);
  EXPECT_EQ(view().picture()->height(), 450);
  harness->Click(view().actionButton()->gameObject());
  EXPECT_EQ(answers, std::vector<bool>{false});  // left before its end: no reward
  auto link = SpotLinks::Take();
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, (SpotLink{SpotLink::Kind::Vehicle, "crystal"}));
}

TEST_F(HouseSpotScreenTest, KeysSkipOnlyOnceAllowedAndReturnTakesTheButton) {
  struct Case {
    int key;
    float at;       // seconds into the spot
    bool ends;
    bool linked;    // the spot's wish was left for the menu
  };
  const Case cases[] = {{engine::KeyCode::Escape, 2, false, false},
                        {engine::KeyCode::Escape, 6, true, false},
                        {engine::KeyCode::JoystickButton1, 6, true, false},
                        {engine::KeyCode::Return, 2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " at " << c.at);
    SpotLinks::Clear();
    std::vector<bool> answers;
    MonetizationManager::Show(MonetizationManager::PlacementRefuel, [&](bool ok) { answers.push_back(ok); });
    Run(c.at);
    harness->input().Tap(c.key);
    Frames(2);
    EXPECT_EQ(answers, c.ends ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(SpotLinks::pending(), c.linked);
    if (spots->open()) {
      Run(15);  // it runs to its end
    }
    Frames(1);
    ASSERT_EQ(spots->open(), nullptr);
  }
}

}  // namespace
}  // namespace cragway::test
