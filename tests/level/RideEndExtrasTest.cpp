// The ride-end extras on the real "GameUI" scene: the earnings offer and
// its advertisement (a scripted advertising service), the coin doubler,
// the way on with the post-roll in between, and the versus panel.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ads/MonetizationManager.h"
#include "core/GameSettings.h"
#include "core/SceneLoader.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "level/RideEndExtras.h"
#include "level/RidePicture.h"
#include "level/VersusPanel.h"
#include "menus/WorldPanel.h"
#include "services/Localization.h"
#include "tests/level/RideFixture.h"
#include "tests/support/ScriptedAdvertising.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;

std::string TextOf(const engine::Ref<engine::Text>& t) { return t ? t->text() : "<none>"; }
// False for an empty reference as well as for an inactive object. A negative check therefore also
// passes when the scene reference is not wired at all; only the positive checks prove that it is.
bool Active(const engine::Ref<GameObject>& g) { return g && g->activeInHierarchy(); }
// The same question for a component reference, answered by the object that carries it.
template <class T>
bool Active(const engine::Ref<T>& c) { return c && c->gameObject().activeInHierarchy(); }

constexpr const char* kDouble = MonetizationManager::PlacementDoubleEarnings;
constexpr const char* kPostRoll = MonetizationManager::PlacementEndOfLevelPostRoll;

// Each test arranges the placements in `ads`, loads the ride, ends it with one of the two helpers
// and then reads the extras. Placements have to be set before the ride ends, because the result
// screen decides then what it offers.
class RideEndExtrasTest : public RideTest {
 protected:
  void SetUp() override {
    // InstallServices passes `ads` on, so the object has to exist before the base set-up can call
    // it.
    ads = std::make_shared<ScriptedAdvertising>();
    RideTest::SetUp();
    // The offer expected in the cases below is measured against this 100.
    config->values.adsGameOverReward = 100;
    harness = std::make_unique<UiHarness>();
  }
  void TearDown() override {
    // The harness goes first, while the world it acts on still exists.
    harness.reset();
    RideTest::TearDown();
  }
  void InstallServices() override {
    RideTest::InstallServices();
    MonetizationManager::SetService(ads);
  }

  // Rides to the finish with `coins` collected and waits for the result.
  void FinishRide(int32_t coins) {
    // The coins are written straight into the level, as this track has none to collect. The driver
    // is put at 201, one unit past the finish at 200, and 3.5 s (210 frames) leave time for the
    // result to appear. A failed ASSERT in here leaves only this helper; the calling test goes on.
    StartRide();
    level->coins = coins;
    DriveTo(kLengthUnits + 1);
    Seconds(3.5f);
    ASSERT_TRUE(ui().gameEnded());
  }
  void GiveUpRide(int32_t coins) {
    StartRide();
    level->coins = coins;
    // 30 is far short of the finish at 200, so the ride can only end by being given up.
    DriveTo(30);
    ui().GiveUp();
    Frames(2);
    ASSERT_TRUE(ui().gameEnded());
  }
  RideEndExtras& extras() { return *ui().extras(); }

  std::shared_ptr<ScriptedAdvertising> ads;
  std::unique_ptr<UiHarness> harness;
};

TEST_F(RideEndExtrasTest, OfferIsTheLargerOfTheCoinsAndTheRewardAndNoneForAGivenUpRide) {
  struct Case {
    const char* name;
    int32_t coins;
    bool giveUp, ready;
    // The amount and the button are separate expectations: without a ready advertisement the offer
    // is still worth 100, but there is no button to take it.
    int32_t offer;
    bool button;
  };
  // With the reward at 100, 40 coins give max(40, 100) = 100 and 250 coins give max(250, 100) =
  // 250. Giving up brings the offer to 0 whatever was collected.
  const Case cases[] = {
      {"40 coins finished", 40, false, true, 100, true},
      {"250 coins finished", 250, false, true, 250, true},
      {"given up", 40, true, true, 0, false},
      {"no advertisement ready", 40, false, false, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the saved data of the previous ride has to go before the
    // next load.
    ResetStorage();
    (*ads)[kDouble].ready = c.ready;
    Load();
    c.giveUp ? GiveUpRide(c.coins) : FinishRide(c.coins);
    EXPECT_EQ(ui().rewardOffer(), c.offer);
    EXPECT_EQ(Active(extras().watchAdButton), c.button);
    if (c.button) EXPECT_EQ(TextOf(extras().rewardOfferText), "+" + std::to_string(c.offer));
    EXPECT_FALSE(Active(extras().rewardedText));
  }
}

TEST_F(RideEndExtrasTest, WatchedOfferIsCreditedOnceAndASkippedOrFailedOneStays) {
  struct Case {
    ShowResult result;
    bool credited;
  };
  for (const Case& c : {Case{ShowResult::Finished, true}, Case{ShowResult::Skipped, false}, Case{ShowResult::Failed, false}}) {
    SCOPED_TRACE(static_cast<int>(c.result));
    ResetStorage();
    // The scripted service outlives the case; without this the list would still hold the showing
    // of the case before.
    ads->shown.clear();
    (*ads)[kDouble] = {true, true, c.result, true};
    Load();
    FinishRide(40);
    // Read after the ride has ended, so the difference is the reward alone. For 40 coins that is
    // the minimum of 100, not 40.
    const int32_t before = GameManager::coins();
    harness->Click(extras().watchAdButton->gameObject());
    Frames(2);
    EXPECT_EQ(ads->shown, std::vector<std::string>{kDouble});
    EXPECT_EQ(GameManager::coins(), before + (c.credited ? 100 : 0));
    EXPECT_EQ(Active(extras().rewardedText), c.credited);
    EXPECT_EQ(Active(extras().watchAdButton), !c.credited);  // offered again after a spot that gave nothing
    if (c.credited) {
      EXPECT_EQ(TextOf(extras().rewardedText), Localization::GetUppercasedText("gameover.rewarded") + ": 100");
      // Asking again (a key, a stale click) neither shows nor credits a second time.
      ui().WatchAd();
      Frames(2);
      EXPECT_EQ(ads->shown.size(), 1u);
      EXPECT_EQ(GameManager::coins(), before + 100);
    }
  }
}

// With false as its fourth value the placement stays open once shown, until Finish delivers a
// result. That gives the test a moment in which the advertisement is still playing.
TEST_F(RideEndExtrasTest, OfferStaysHiddenWhileItsAdvertisementIsOpen) {
  (*ads)[kDouble] = {true, true, ShowResult::Finished, false};
  Load();
  FinishRide(40);
  const int32_t before = GameManager::coins();
  ui().WatchAd();
  ASSERT_TRUE(ads->open());
  EXPECT_FALSE(Active(extras().watchAdButton));
  ui().WatchAd();  // a second press while it plays starts nothing
  EXPECT_EQ(ads->shown.size(), 1u);
  EXPECT_EQ(GameManager::coins(), before);
  // The credit hangs on the reported result, not on the showing: the balance was unchanged until
  // here.
  ads->Finish(ShowResult::Finished);
  Frames(1);
  EXPECT_EQ(GameManager::coins(), before + 100);
}

TEST_F(RideEndExtrasTest, KeysReachTheOfferFromTheWaysOn) {
  (*ads)[kDouble] = {};
  Load();
  FinishRide(40);
  auto* es = engine::EventSystem::current();
  ASSERT_NE(es, nullptr);
  // No click or explicit selection comes before this, so the key has to find the offer from
  // wherever the result panel put the focus.
  harness->PressKey(engine::KeyCode::UpArrow);
  ASSERT_EQ(es->currentSelectedGameObject(), &extras().watchAdButton->gameObject())
      << (es->currentSelectedGameObject() ? es->currentSelectedGameObject()->path() : "nothing");
  const int32_t before = GameManager::coins();
  harness->PressKey(engine::KeyCode::Return);
  EXPECT_EQ(ads->shown, std::vector<std::string>{kDouble});
  EXPECT_EQ(GameManager::coins(), before + 100);
  // The offer is gone: the focus is back on the way on, not on a hidden button.
  EXPECT_EQ(es->currentSelectedGameObject(), &endPanel().nextButtonClick->gameObject());
}

TEST_F(RideEndExtrasTest, GarageBadgeShowsWhenAnUpgradeBecomesAffordable) {
  struct Case {
    const char* name;
    int32_t shortBy;  // coins short of the first upgrade before the ride of 10 coins
    bool watch;       // the earnings advertisement (+100) is watched
    bool shown;
  };
  // With P as the upgrade price and 10 coins from the ride: P - 11 + 10 = P - 1 is one short, P -
  // 10 + 10 = P is just enough, and P - 50 + 10 + 100 = P + 60 is enough only with the reward.
  const Case cases[] = {
      {"one coin short after the ride", 11, false, false},
      {"the ride makes it", 10, false, true},
      {"the reward makes it", 50, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // The test vehicle with a coin price, so that its upgrades cost something.
    engine::Prefab::Register(
        "Vehicles/testcar",
        {{"name", "testcar"},
         {"tag", "Player"},
         {"components",
          {{{"type", "LevelTestCar"}, {"identifier", "testcar"}, {"driver", "testcar/driver"}, {"price", 40000},
            {"fuelConsumptionActive", 0.04}}}},
         {"children", {{{"name", "driver"}}}}});
    ResetStorage();
    (*ads)[kDouble] = {};
    GameManager::setJams(0);
    Load();
    ASSERT_NE(GameManager::vehicle(), nullptr);
    const VehicleIdentity& vehicle = *GameManager::vehicle();
    // The price of the level after the one already available for upgrade 0, which is the next one
    // the player could buy.
    const int32_t price =
        GameManager::GetUpgradePrice(vehicle, 0, GameManager::GetAvailableUpgradeLevel(vehicle.identifier, 0) + 1);
    // Keeps the starting balance positive in every case, the largest shortfall being 50, and rules
    // out a free upgrade that would make the badge meaningless.
    ASSERT_GT(price, 100);
    GameManager::setCoins(price - c.shortBy);
    FinishRide(10);
    if (c.watch) {
      // At P - 40 the ride alone is not enough, so a badge seen after the advertisement comes from
      // the reward.
      EXPECT_FALSE(Active(extras().garageBadge));
      ui().WatchAd();
      Frames(1);
    }
    EXPECT_EQ(Active(extras().garageBadge), c.shown);
  }
}

TEST_F(RideEndExtrasTest, CoinDoublerAddsTheRideCoinsOnceMore) {
  struct Case {
    const char* name;
    bool atTheEnd;  // running when the ride ends, else switched on on the result screen
  };
  for (const Case& c : {Case{"running at the end", true}, Case{"started on the result screen", false}}) {
    SCOPED_TRACE(c.name);
    Restart();  // the doubler of the case before is forgotten
    ResetStorage();
    // Valid for another hour, so it cannot run out during the test.
    if (c.atTheEnd) GameManager::SetCoinDoublerValidTimestamp(DateTimeExtenstions::GetUnixTimestamp() + 3600);
    Load();
    // Taken before the ride, unlike in the offer tests, so the expected 60 is the 30 coins of the
    // ride plus the same 30 again.
    const int32_t before = GameManager::coins();
    FinishRide(30);
    if (!c.atTheEnd) {
      EXPECT_FALSE(Active(extras().doubledCoins));
      GameManager::SetCoinDoublerValidTimestamp(DateTimeExtenstions::GetUnixTimestamp() + 3600);
      // The ride end has already passed without a doubler, so this notification has to bring the
      // open result screen to apply it.
      GameManager::StateChanged();
      Frames(2);
    }
    EXPECT_EQ(GameManager::coins(), before + 60);
    EXPECT_TRUE(ui().coinDoublerApplied());
    EXPECT_TRUE(Active(extras().doubledCoins));
    // The text names the doubled total, not the 30 that were added.
    EXPECT_EQ(TextOf(extras().doubledCoinsText), "60");
    // Asked again (by hand and by a later change): nothing more.
    ui().ApplyCoinDoubler();
    GameManager::StateChanged();
    Frames(2);
    EXPECT_EQ(GameManager::coins(), before + 60);
  }
}

TEST_F(RideEndExtrasTest, NextAfterAReplayOpensTheWorldWithoutTheNextLevelPanel) {
  struct Case {
    const char* name;
    bool replay;
    MenuTarget target;
  };
  for (const Case& c : {Case{"first completion", false, MenuTarget::NextLevel}, Case{"replay", true, MenuTarget::World}}) {
    SCOPED_TRACE(c.name);
    ResetStorage();
    // A completed score for the level that Load selects makes the ride a replay. It has to be
    // stored after ResetStorage, which would wipe it, and before Load.
    if (c.replay)
      GameManager::setBestScores({{GameManager::settings().levels.front().identifier, PlayerData::Score(1, true, 300, 20)}});
    Load();
    ASSERT_EQ(GameManager::replaying(), c.replay);
    FinishRide(10);
    EXPECT_TRUE(Active(endPanel().nextButton));
    EXPECT_EQ(Active(endPanel().nextLevelPanel), !c.replay);
    // Neither case expects Garage, so the target checked below must have been written by the
    // click.
    GameManager::setMenuTarget(MenuTarget::Garage);
    harness->Click(endPanel().nextButtonClick->gameObject());
    EXPECT_EQ(GameManager::menuTarget(), c.target);
  }
}

// The post-roll between the result and the menu: shown when paced and
// ready, and leaving goes on whatever it reports; never waited for otherwise.
TEST_F(RideEndExtrasTest, PostRollNeverBlocksLeaving) {
  struct Case {
    const char* name;
    // 0 lets the post-roll come at once, -1 turns it off even when an advertisement is ready.
    int32_t interval;
    bool ready;
    ShowResult result;
    bool shown;
  };
  const Case cases[] = {
      {"watched", 0, true, ShowResult::Finished, true},
      {"closed early", 0, true, ShowResult::Skipped, true},
      {"failed", 0, true, ShowResult::Failed, true},
      {"not ready", 0, false, ShowResult::Finished, false},
      {"switched off", -1, true, ShowResult::Finished, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStorage();
    ads->shown.clear();
    config->values.postRollInterval = c.interval;
    (*ads)[kPostRoll] = {c.ready, true, c.result, true};
    Load();
    FinishRide(10);
    // A target other than the expected Garage, so that an exit which never went through is
    // noticed.
    GameManager::setMenuTarget(MenuTarget::NextLevel);
    harness->Click(endPanel().exitButton->gameObject());
    EXPECT_EQ(GameManager::menuTarget(), MenuTarget::Garage);
    EXPECT_EQ(ads->shown, c.shown ? std::vector<std::string>{kPostRoll} : std::vector<std::string>{});
  }
}

TEST_F(RideEndExtrasTest, OpenPostRollHoldsTheOneWayOutUntilItReportsBack) {
  config->values.postRollInterval = 0;
  (*ads)[kPostRoll] = {true, true, ShowResult::Finished, false};
  Load();
  FinishRide(10);
  GameManager::setMenuTarget(MenuTarget::World);
  ui().Exit();
  ASSERT_TRUE(ads->open());
  // The target is untouched while the advertisement is open; leaving is put off until it reports.
  EXPECT_EQ(GameManager::menuTarget(), MenuTarget::World);
  ui().Next();  // a second way out while it plays is not taken
  ui().Restart(false);
  EXPECT_EQ(ads->shown.size(), 1u);
  // Even a failure releases the exit. Garage shows that the first request, Exit, was carried out
  // and not the later Next or Restart.
  ads->Finish(ShowResult::Failed);
  EXPECT_EQ(GameManager::menuTarget(), MenuTarget::Garage);
}

class VersusPanelTest : public RideEndExtrasTest {
 protected:
  VersusPanel& versus() { return *ui().versus(); }
};

TEST_F(VersusPanelTest, OwnBestShowsTheCupFilledToItsProgress) {
  Load();
  // ui() dereferences the level's interface reference, which is filled only some frames after
  // loading.
  WaitForInterface();
  GhostMetadata own;
  own.personalBest = true;
  own.distance = 123;
  own.time = 17.25f;
  own.progress = 0.5f;
  ui().ShowVersusPanel(own);
  ASSERT_TRUE(Active(versus().versusPanel));
  EXPECT_TRUE(Active(versus().versusCup));
  EXPECT_FALSE(Active(versus().versusLabel));
  EXPECT_FALSE(Active(versus().versusPicture));
  EXPECT_EQ(TextOf(versus().versusNameText), Localization::GetText("personalBest"));
  EXPECT_EQ(TextOf(versus().versusDistanceText), "123" + Localization::GetText("abbr.m"));
  EXPECT_EQ(TextOf(versus().versusTimeText), RideTimeFormat::ToFormattedRideTimeWithHundredths(17.25f));
  LevelCupMask& mask = *versus().versusCupMask.get();
  // The expected height comes from the same function with the mask's own marks, so this checks
  // that the progress reaches the mask, not the formula.
  EXPECT_FLOAT_EQ(mask.GetComponent<engine::RectTransform>()->sizeDelta().y,
                  LevelCupMask::HeightFor(0.5f, mask.height100, mask.height99, mask.height1, mask.height0));
  // The first pedal press lets it go.
  engine::Ref<engine::Animator> animator = versus().versusAnimator;
  // A reference of the test's own: the panel drops its animator when it hides, and "Hidden" could
  // not be read through it afterwards.
  ASSERT_TRUE(animator);
  EXPECT_FALSE(animator->GetBool("Hidden"));
  Throttle(true);
  Frames(1);
  EXPECT_TRUE(animator->GetBool("Hidden"));
  EXPECT_TRUE(versus().versusAnimator == nullptr);
}

TEST_F(VersusPanelTest, AnotherPlayersRideShowsNickAndColourAndKeepsTheColourWithoutAPicture) {
  Load();
  WaitForInterface();
  GhostMetadata rival;
  rival.nick = "Marta";
  rival.distance = 300;
  rival.time = 41.5f;
  rival.progress = 1;
  rival.avatarUrl = "https://127.0.0.1:9/avatar/7.png";  // no online client: the picture never comes
  rival.avatarBackgroundColor = {0.8f, 0.2f, 0.4f, 1};
  ui().ShowVersusPanel(rival);
  Frames(3);
  EXPECT_FALSE(Active(versus().versusCup));
  EXPECT_TRUE(Active(versus().versusLabel));
  EXPECT_TRUE(Active(versus().versusPicture));
  EXPECT_EQ(TextOf(versus().versusNameText), "Marta");
  const engine::Color bg = versus().versusPictureBackground->color;
  EXPECT_FLOAT_EQ(bg.r, 0.8f);
  EXPECT_FLOAT_EQ(bg.g, 0.2f);
  EXPECT_FLOAT_EQ(bg.b, 0.4f);
  // The frame with its background is shown, but the image inside stays off until a picture is
  // there.
  EXPECT_FALSE(Active(versus().versusPictureImage));
}


// Every text the extras show fits its rectangle in each of the ten
// languages: the versus panel, the offer, the doubled coins, the reward and
// the picture frame.
TEST_F(VersusPanelTest, ExtrasTextsFitInEveryLanguage) {
  const char* const languages[] = {"en", "de", "es", "fr", "hi", "ja", "pt", "tr", "zh-Hans", "zh-Hant"};
  for (const char* language : languages) {
    SCOPED_TRACE(language);
    // Set before loading, so the interface is built in this language from the start.
    Localization::SetLanguage(language);
    ResetStorage();
    // A running doubler makes the doubled coins appear on the result screen, so their text is
    // measured too.
    GameManager::SetCoinDoublerValidTimestamp(DateTimeExtenstions::GetUnixTimestamp() + 3600);
    Load();
    WaitForInterface();
    // Starting from the root takes in the whole interface around the panel, not just the extras.
    GameObject* root = &versus().versusPanel->transform().root()->gameObject();
    auto check = [&](const char* stage) {
      // One frame lets the new texts and sizes settle before they are measured.
      Frames(1);
      for (engine::Text* t : root->GetComponentsInChildren<engine::Text>(true)) {
        if (t->text().empty() || !t->gameObject().activeInHierarchy()) continue;
        const engine::UiRect r = t->rectTransform()->rect();
        // Measured at the font size actually shown, so a text that was shrunk to fit passes. Half
        // a unit is allowed for rounding.
        const engine::Vec2 m = t->LaidOutSize(t->shownFontSize());
        EXPECT_TRUE(m.x <= r.width + 0.5f && m.y <= r.height + 0.5f)
            << stage << ": " << t->gameObject().path() << " \"" << t->text() << "\" needs " << m.x << " x " << m.y
            << " in " << r.width << " x " << r.height << " at size " << t->shownFontSize();
      }
    };
    GhostMetadata ghost;
    ghost.personalBest = true;
    ghost.distance = 12345;
    // A hundredth under an hour, which fills the minutes, seconds and hundredths with digits.
    ghost.time = 3599.99f;
    ui().ShowVersusPanel(ghost);
    check("own best");
    ghost.personalBest = false;
    ghost.nick = "Maximiliana Wolkenstein";
    ui().ShowVersusPanel(ghost);
    check("another player");
    // A five-digit sum makes the texts wide: with the doubler on, the doubled total is 24690.
    FinishRide(12345);
    ui().picture()->pictureFrame->SetActive(true);  // drawn only with a renderer
    check("result with the offer");
    ui().WatchAd();
    check("result with the reward");
  }
  // The language is shared state and would otherwise stay on the last of the list for the tests
  // that follow.
  Localization::SetLanguage("en");
}

}  // namespace
}  // namespace cragway::test
