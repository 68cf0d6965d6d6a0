// The advertising placements through the facade, with the scripted service:
// the post-roll's pacing, the audio muted while a video plays, the start
// report, and the free gift's doubling.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/FreeGiftScript.h"
#include "ads/MonetizationManager.h"
#include "core/GameManager.h"
#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/storage/PlayerPrefs.h"
#include "services/AudioManager.h"
#include "tests/support/ScriptedAdvertising.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

using Placements = MonetizationManager;

// Tests change `values` directly, and the next read through GameServices returns the change
// because a copy is made per call.
struct Configuration final : IRemoteConfigurationSource {
  RemoteConfiguration values;
  RemoteConfiguration remoteConfiguration() const override { return values; }
};

// Records the logged events for the tests to compare; the other calls do nothing, except that
// BuyVehicle reports success at once.
struct Online final : IOnlineClient {
  std::vector<std::pair<std::string, nlohmann::json>> events;
  void BuyLevel(const std::string&, const Price&) override {}
  void BuyVehicle(const std::string&, std::function<void(bool)> cb) override {
    if (cb) cb(true);
  }
  void SendRide(const RideUpload&, GhostBytesSource) override {}
  void Auth(const nlohmann::json&) override {}
  void LogEvent(const std::string& name, int32_t, const nlohmann::json& data) override {
    events.emplace_back(name, data);
  }
};

class MonetizationTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Stored settings would otherwise carry over from an earlier test, such as the game id or the
    // free gift's timer.
    engine::PlayerPrefs::DeleteAll();
    ads = std::make_shared<ScriptedAdvertising>();
    config = std::make_shared<Configuration>();
    online = std::make_shared<Online>();
    MonetizationManager::SetService(ads);
    GameServices::SetRemoteConfiguration(config);
    GameServices::SetOnline(online);
    Frames(1);
  }
  void TearDown() override {
    WorldTest::TearDown();
    // Cleared after the world is torn down, so anything stored during the teardown goes as well.
    engine::PlayerPrefs::DeleteAll();
  }
  // Real (simulated) seconds pass.
  void Wait(double seconds) { Frames(static_cast<int>(seconds * 4 + 0.5), 0.25); }

  // The fixture keeps its own pointers to the objects it hands to the services, so a test can
  // script them and read what they recorded.
  std::shared_ptr<ScriptedAdvertising> ads;
  std::shared_ptr<Configuration> config;
  std::shared_ptr<Online> online;
};

TEST_F(MonetizationTest, PostRollIsPacedFromTheStartOfAnyAdvertisement) {
  (*ads)[Placements::PlacementRefuel];
  // Only the post-roll is paced; the first one of a run is always due.
  config->values.postRollInterval = 0;
  // With the interval at 0 the post-roll would be due, so a false answer here comes from the
  // placement and not from the time.
  for (const char* p : {Placements::PlacementFreeGift, Placements::PlacementRefuel, Placements::PlacementDoubleEarnings})
    EXPECT_FALSE(MonetizationManager::Pace(p)) << p;

  struct Case {
    int interval;
    double waited;  // seconds after a rewarded advertisement started
    bool due;
  };
  // 0 means due at once and a negative interval means never, however long the wait. For a positive
  // one the two waits of 119 and 121 s sit on either side of the limit of 120 s.
  const Case cases[] = {
      {0, 0, true},       // due after every ride end
      {-1, 0, false},     // never
      {-1, 1000, false},  //
      {120, 0, false},    // not within two minutes of any start, rewarded ones included
      {120, 119, false},  //
      {120, 121, true},   //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " after " << c.waited << " s");
    config->values.postRollInterval = c.interval;
    // Each case starts an advertisement of its own, which restarts the clock; the 1000 s waited in
    // an earlier case therefore cannot make a later one due.
    MonetizationManager::Show(Placements::PlacementRefuel, [](bool) {});
    // Time moves in frames of a quarter second: 119 s is int(476.5) = 476 frames and 121 s is 484,
    // so neither wait is rounded onto the limit.
    Wait(c.waited);
    EXPECT_EQ(MonetizationManager::Pace(Placements::PlacementEndOfLevelPostRoll), c.due);
  }
}

TEST_F(MonetizationTest, FirstPostRollOfARunIsDueAndTheBuiltInIntervalTurnsItOff) {
  // Nothing has touched `values` yet, so this is the default of RemoteConfiguration: -1, which
  // turns the post-roll off until a configuration sets another interval.
  EXPECT_EQ(GameServices::remoteConfiguration().postRollInterval, -1);
  config->values.postRollInterval = 120;
  // No advertisement has started in this run, so there is no start to count the 120 s from.
  EXPECT_TRUE(MonetizationManager::Pace(Placements::PlacementEndOfLevelPostRoll));
}

TEST_F(MonetizationTest, AudioIsMutedFromStartToFinishWhateverTheResult) {
  struct Case {
    ShowResult result;
    bool rewarded;
  };
  // Only a video watched to its end earns the reward; skipped and failed ones answer false but
  // must still give the sound back.
  for (const Case c : {Case{ShowResult::Finished, true}, Case{ShowResult::Skipped, false}, Case{ShowResult::Failed, false}}) {
    SCOPED_TRACE(static_cast<int>(c.result));
    (*ads)[Placements::PlacementDoubleEarnings].finishAtOnce = false;
    // A list rather than a flag, so the comparison with one element below fails both when the
    // callback is missing and when it comes twice.
    std::vector<bool> answers;
    MonetizationManager::Show(Placements::PlacementDoubleEarnings, [&](bool ok) { answers.push_back(ok); });
    // The rest of the case needs an open video that Finish can end, hence ASSERT.
    ASSERT_TRUE(ads->open());
    EXPECT_TRUE(AudioManager::mute());
    EXPECT_TRUE(MonetizationManager::showing());
    // Frames pass while the video is open, to show that nothing in the frame loop lifts the mute
    // or answers early.
    Frames(3);
    EXPECT_TRUE(AudioManager::mute());
    EXPECT_TRUE(answers.empty());
    ads->Finish(c.result);
    EXPECT_FALSE(AudioManager::mute());
    EXPECT_FALSE(MonetizationManager::showing());
    EXPECT_EQ(answers, std::vector<bool>{c.rewarded});
  }
  // Each start was reported with its placement.
  ASSERT_EQ(online->events.size(), 3u);
  for (const auto& [name, data] : online->events) {
    EXPECT_EQ(name, "ad.show");
    // Compares the whole object, so an additional field in the report fails as well as a wrong
    // placement.
    EXPECT_EQ(data, (nlohmann::json{{"placement", "doubleEarnings"}}));
  }
}

TEST_F(MonetizationTest, APlacementWithoutVideoAnswersFalseAtOnceAndNeverMutes) {
  (*ads)[Placements::PlacementRefuel].video = false;
  std::vector<bool> answers;
  MonetizationManager::Show(Placements::PlacementRefuel, [&](bool ok) { answers.push_back(ok); });
  // The answer is there without a frame having passed: callers can rely on the callback even when
  // there is nothing to show.
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(ads->shown.empty());
  EXPECT_FALSE(AudioManager::mute());
  EXPECT_TRUE(online->events.empty());
  // Nothing started, so the post-roll's pacing is untouched.
  config->values.postRollInterval = 120;
  // Had the refused Show set the start time, the post-roll would have to wait 120 s here.
  EXPECT_TRUE(MonetizationManager::Pace(Placements::PlacementEndOfLevelPostRoll));
}

TEST_F(MonetizationTest, InitializeStartsASupportedServiceOnceWithTheGameIdSetting) {
  engine::PlayerPrefs::SetString(MonetizationManagerImpl::kGameIdSetting, "cragway-test");
  MonetizationManager::Initialize();
  // The second call must not reach the service, so the list below holds the id a single time.
  MonetizationManager::Initialize();
  EXPECT_EQ(ads->initialized, std::vector<std::string>{"cragway-test"});

  // Starts a new run, so that the Initialize calls above are not what keeps the next service from
  // being started.
  engine::Runtime::Reset();
  auto unsupported = std::make_shared<ScriptedAdvertising>();
  unsupported->supported = false;
  MonetizationManager::SetService(unsupported);
  MonetizationManager::Initialize();
  EXPECT_TRUE(unsupported->initialized.empty());
}

// The free gift's content, as the menu's pop-up shows and hides it.
class FreeGiftTest : public MonetizationTest {
 protected:
  // The gift is 5 jams and the balance starts at 0, so the balance after closing is the credited
  // amount itself. The content is inactive while the script gets its label and button, so both are
  // in place when a test first shows it.
  void SetUp() override {
    MonetizationTest::SetUp();
    config->values.freeGift = 5;
    config->values.freeGiftInterval = 0;  // due at every showing
    GameManager::setJams(0);
    content = engine::GameObject::Create("Free Gift");
    content->SetActive(false);
    gift = content->AddComponent<FreeGiftScript>();
    gift->jamsText = engine::GameObject::CreateChild(*content, "Jams")->AddComponent<engine::Text>();
    gift->doubleButton = engine::GameObject::CreateChild(*content, "Double");
  }
  engine::GameObject* content = nullptr;
  FreeGiftScript* gift = nullptr;
};

TEST_F(FreeGiftTest, WatchedToTheEndTheGiftDoublesAndIsCreditedOnClose) {
  struct Case {
    ShowResult result;
    int32_t credited;
    bool buttonAgain;
  };
  // Doubling turns the 5 into 10 and takes the button away, so a gift cannot be doubled twice.
  // After a skipped or failed video the gift stays at 5 and the button returns for another try.
  const Case cases[] = {{ShowResult::Finished, 10, false}, {ShowResult::Skipped, 5, true}, {ShowResult::Failed, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    // The cases share one gift object, so the balance is put back to 0 for each.
    GameManager::setJams(0);
    (*ads)[Placements::PlacementFreeGift].result = c.result;
    content->SetActive(true);
    EXPECT_EQ(gift->jamsText->text(), "5");
    EXPECT_TRUE(gift->doubleButton->activeSelf());
    gift->WatchAd();
    EXPECT_EQ(gift->doubleButton->activeSelf(), c.buttonAgain);
    EXPECT_EQ(gift->jamsText->text(), std::to_string(c.credited));
    // Watching only changes the amount on display; the balance moves when the content is hidden.
    EXPECT_EQ(GameManager::jams(), 0);  // nothing until the pop-up closes
    content->SetActive(false);
    EXPECT_EQ(GameManager::jams(), c.credited);
  }
}

// The first closing credits 5 and restarts the timer. The second showing falls inside the 3600 s
// interval and must leave the balance at 5.
TEST_F(FreeGiftTest, ClosingWithoutWatchingCreditsTheGiftOnceAndAnUnreadyAdHidesTheButton) {
  (*ads)[Placements::PlacementFreeGift].ready = false;
  content->SetActive(true);
  EXPECT_FALSE(gift->doubleButton->activeSelf());
  content->SetActive(false);
  EXPECT_EQ(GameManager::jams(), 5);
  // The timer restarted: shown again before the gift is due, hiding it credits nothing.
  config->values.freeGiftInterval = 3600;
  // Makes sure the gift really is not due; otherwise the second showing would test nothing about
  // the timer.
  EXPECT_GT(GameManager::freeGiftWaitTime(), 0);
  content->SetActive(true);
  content->SetActive(false);
  EXPECT_EQ(GameManager::jams(), 5);
}

}  // namespace
}  // namespace cragway::test
