// The ride: length and metres, finish and unlock mark, the end delay and
// the saved score, fuel, refuels, the time's rounding, set-up choices.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"
#include "ghosts/GhostManager.h"
#include "tests/level/RideFixture.h"
#include "world/TerrainScript.h"

namespace cragway::test {

// Puts a test car through whole rides and checks them in three places: the level's own fields, the
// ride state shown to the interface, and the score kept by GameManager. Settings, device and
// stored ghosts are prepared before Load, since the level takes them up while loading. StartRide
// then begins the race, and the tests move the car or let time pass before they look at the
// results.
ENGINE_REGISTER_COMPONENT(LevelTestCar)

using Improvement = PlayerData::Score::Improvement;

// One unit counts as 1.5 metres, so 200 units make 300 and a car at 120 has covered 180.
TEST_F(RideTest, LevelOf200UnitsIs300MetresAndFinishesThereWithProgressOne) {
  Load();
  EXPECT_FLOAT_EQ(level->length, 300);
  EXPECT_EQ(level->Length(), 300);
  StartRide();
  DriveTo(120);
  EXPECT_FLOAT_EQ(level->meters, 180);
  EXPECT_FALSE(level->finished);
  // Half a unit past the end would be 300.75 metres; the count stops at the level's length.
  DriveTo(kLengthUnits + 0.5f);
  EXPECT_FLOAT_EQ(level->meters, 300);
  EXPECT_TRUE(level->finished);
  EXPECT_TRUE(level->completed);
  EXPECT_FALSE(level->racing());
  EXPECT_FLOAT_EQ(ride().progress, 1);
  EXPECT_TRUE(ride().finished);

  // The clock stops at the finish; the ride ends three game seconds later.
  const float time = level->racingTime;
  // 2.5 seconds is still inside the end delay; the extra second below brings it to 3.5 and past
  // it.
  Seconds(2.5f);
  EXPECT_TRUE(level->playing());
  EXPECT_FLOAT_EQ(level->racingTime, time);
  Seconds(1);
  ASSERT_FALSE(level->playing());
  EXPECT_EQ(level->endReason, "finish");
  EXPECT_TRUE(ui().gameEnded());
  EXPECT_EQ(engine::Time::timeScale(), 0);

  auto best = GameManager::GetBestScore("forest01");
  ASSERT_TRUE(best);
  EXPECT_TRUE(best->Completed);
  EXPECT_EQ(best->Distance, 300);
  EXPECT_FLOAT_EQ(best->Progress, 1);
  EXPECT_EQ(level->improvement, Improvement::Distance);
  EXPECT_EQ(ride().improvement, Improvement::Distance);
  // The next level is open now.
  ASSERT_NE(GameManager::nextLevel(), nullptr);
  EXPECT_EQ(GameManager::nextLevel()->identifier, "forest02");
}

// A level whose ground could not be built is not whole: no ride starts, the
// finish does not count, and ending it records nothing. The failure is
// reported (with no scene loader here, the run ends with status 1).
TEST_F(RideTest, ALevelThatIsNotWholeNeverRidesNorScores) {
  std::vector<std::string> heard;
  SceneLoader::SetFailureListener([&heard](const std::string& scene) { heard.push_back(scene); });
  Load();
  // Ground without points is what makes this level count as not whole.
  engine::GameObject::Create("Ground")->AddComponent<TerrainScript>()->points.clear();
  Frames(90);
  Throttle(true);
  Frames(30);
  EXPECT_FALSE(level->racing());
  DriveTo(kLengthUnits + 1, 30);
  EXPECT_FALSE(level->finished);
  level->GameOver();
  auto best = GameManager::GetBestScore("forest01");
  // Either no entry or an entirely empty one passes; distance, time or completion must not have
  // been stored.
  EXPECT_TRUE(!best || (!best->Completed && best->Distance == 0 && best->Time == 0)) << "a score was recorded";
  // The exact list also proves that the failure is reported once, although GameOver is called as
  // well.
  EXPECT_EQ(heard, std::vector<std::string>{"RideTest"});
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_EQ(engine::Application::exitCode(), 1);
}

// The metres hold the furthest point reached: 50 units give 75, going back to 20 keeps 75, and 60
// raises them to 90.
TEST_F(RideTest, MetresNeverGoBack) {
  Load();
  StartRide();
  DriveTo(50);
  EXPECT_FLOAT_EQ(level->meters, 75);
  DriveTo(20);
  EXPECT_FLOAT_EQ(level->meters, 75);
  EXPECT_EQ(ride().meters, 75);
  DriveTo(60);
  EXPECT_FLOAT_EQ(level->meters, 90);
}

TEST_F(RideTest, NothingCountsBeforeTheFirstPedalPress) {
  Load();
  WaitForInterface();
  // 40 units would be worth 60 metres in a running race.
  DriveTo(40, 30);
  EXPECT_FALSE(level->racing());
  EXPECT_FLOAT_EQ(level->meters, 0);
  EXPECT_FLOAT_EQ(level->racingTime, 0);
}

// Completed and finished are separate: passing the mark at 100 units completes the level, while
// the race goes on towards 200.
TEST_F(RideTest, UnlockMarkCompletesWithoutFinishingAndACrashSavesItCompleted) {
  Load(100.0f);
  StartRide();
  DriveTo(99);
  EXPECT_FALSE(level->completed);
  DriveTo(101);
  EXPECT_TRUE(level->completed);
  EXPECT_FALSE(level->finished);
  EXPECT_FALSE(level->unlockLevelMark);

  car().driverDown = true;
  Seconds(3.2f);
  ASSERT_FALSE(level->playing());
  EXPECT_EQ(level->endReason, "crash");
  auto best = GameManager::GetBestScore("forest01");
  ASSERT_TRUE(best);
  EXPECT_TRUE(best->Completed);
  EXPECT_LT(best->Progress, 1);
  // 101 units are 151.5 metres, and the saved distance drops the fraction.
  EXPECT_EQ(best->Distance, 151);
}

// Each paid refuel costs two seconds of racing time, even the second one, which meets a full tank.
// No frame runs in between, so the clock changes by the penalty alone.
TEST_F(RideTest, TwoPaidRefuelsAddFourSecondsAndAFuelCanNone) {
  Load();
  StartRide();
  const float before = level->racingTime;
  car().remainingFuel = 0.1f;
  level->Refuel(true);
  EXPECT_FLOAT_EQ(car().remainingFuel, 1);
  level->Refuel(true);
  EXPECT_FLOAT_EQ(level->racingTime, before + 4);
  level->Refuel(false);
  EXPECT_FLOAT_EQ(level->racingTime, before + 4);
}

TEST_F(RideTest, GameOverRoundsTheTimeDownToHundredthsAndGivingUpIsUser) {
  Load();
  StartRide();
  DriveTo(30);
  // Set after the last frame, so GameOver rounds exactly this value.
  level->racingTime = 12.3456f;
  level->GameOver();
  EXPECT_FLOAT_EQ(level->racingTime, 12.34f);
  EXPECT_EQ(level->endReason, "user");
  EXPECT_FALSE(level->enabled());
  auto best = GameManager::GetBestScore("forest01");
  ASSERT_TRUE(best);
  EXPECT_FLOAT_EQ(best->Time, 12.34f);
  EXPECT_EQ(best->Distance, 45);
  EXPECT_FALSE(best->Completed);
  // A second call (a late key press) saves nothing more.
  const int64_t distance = GameManager::GetTotalDistance("testcar");
  level->GameOver();
  EXPECT_EQ(GameManager::GetTotalDistance("testcar"), distance);
}

// An empty tank cuts the drive but does not end the ride. Giving up in that state is recorded as
// "fuel" rather than "user".
TEST_F(RideTest, EmptyTankKeepsTheClockRunningUntilThePlayerGivesUp) {
  Load();
  StartRide();
  DriveTo(30);
  car().remainingFuel = 0;
  const float t = level->racingTime;
  Seconds(5);
  EXPECT_TRUE(level->playing());
  EXPECT_TRUE(level->racing());
  EXPECT_GT(level->racingTime, t + 4.5f);
  EXPECT_TRUE(ride().outOfFuel);
  EXPECT_FALSE(car().go);
  ui().GiveUp();
  EXPECT_EQ(level->endReason, "fuel");
  EXPECT_FALSE(ride().outOfFuel);
}

TEST_F(RideTest, FuelDisabledKeepsAThirdOfATankAndNeverRunsOut) {
  config->values.fuelDisabled = true;
  Load();
  StartRide();
  EXPECT_TRUE(level->fuelDisabled);
  car().remainingFuel = 0;
  // One frame is enough for the level to top the tank up again.
  Frames(1);
  EXPECT_GE(car().remainingFuel, 0.3f);
  EXPECT_FALSE(ride().outOfFuel);
  EXPECT_TRUE(level->racing());
}

TEST_F(RideTest, FuelLowBelowThreeSecondsOfThrottle) {
  Load();
  StartRide();
  // The limit is 0.12. One frame uses far too little to take 0.13 below it, so the two values sit
  // clearly on either side.
  car().remainingFuel = 0.13f;  // above 3 × 0.04
  Frames(1);
  EXPECT_FALSE(ride().fuelLow);
  car().remainingFuel = 0.11f;
  Frames(1);
  EXPECT_TRUE(ride().fuelLow);
}

// The two switches act as an exclusive or: with both on they cancel out.
TEST_F(RideTest, TiltInvertsWhenExactlyOneSwitchIsOn) {
  struct Case {
    int tilt, acceleration;
    bool inverted;
  };
  for (Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "InvertedTilt " << c.tilt << ", InvertedAcceleration " << c.acceleration);
    engine::PlayerPrefs::SetInt("InvertedTilt", c.tilt);
    engine::PlayerPrefs::SetInt("InvertedAcceleration", c.acceleration);
    Load();
    EXPECT_EQ(car().invertedTilt, c.inverted);
    // Clears this case's ride away so that the next Load reads the new switches.
    Restart();
  }
}

TEST_F(RideTest, TelevisionRidesUseUpgradeLevelSeven) {
  device->tv = true;
  Load();
  EXPECT_EQ(car().upgradeLevels, (std::array<int32_t, 4>{7, 7, 7, 7}));
  EXPECT_EQ(GameManager::vehicleUpgradeLevels(), (std::array<int32_t, 4>{7, 7, 7, 7}));
}

// With no level selected, the ride falls back to the test vehicle, placed at x 2.
TEST_F(RideTest, LevelOpenedDirectlyUsesTheTestVehicleAtTheTestPosition) {
  Load(std::nullopt, /*selectLevel=*/false);
  ASSERT_TRUE(level->car);
  EXPECT_FLOAT_EQ(level->car->transform().position().x, 2);
  EXPECT_NE(GameManager::vehiclePrefab(), nullptr);
}

TEST_F(RideTest, StoredGhostStartsBesideTheVehicleOrIsReportedWhenItCannotBeShown) {
  struct Case {
    const char* vehicle;  // of the stored track
    bool shown;
    std::string warning;
  };
  const Case cases[] = {
      {"rover", true, ""},
      {"", false, "Ghost of level 'forest01' not shown: it names no vehicle"},
      {"nosuchvehicle", false, "Ghost of level 'forest01' not shown: no vehicle 'nosuchvehicle'"},
  };
  const std::string ghosts = engine::files::Join(engine::Application::temporaryCachePath(), "ghosts");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vehicle);
    // Removes the previous case's track, so that only the ghost added below can be found.
    std::filesystem::remove_all(ghosts);
    GhostFile track;
    track.Vehicle = c.vehicle;
    track.Add(4, 8, 0, 0);
    GhostMetadata m;
    m.level = "forest01";
    m.personalBest = true;
    m.distance = 1;
    GhostManager::AddGhost(m, track);
    // Created before Load, because the warning is logged while the level loads.
    engine::LogCapture log;
    // A level chosen without a vehicle: the test vehicle stands at the test position (x 2).
    Load(std::nullopt, /*selectLevel=*/true, /*selectVehicle=*/false);
    ASSERT_TRUE(level->car);
    EXPECT_FLOAT_EQ(level->car->transform().position().x, 2);
    EXPECT_EQ(static_cast<bool>(level->ghostPlayer), c.shown);
    if (c.shown) {
      EXPECT_FLOAT_EQ(level->ghostPlayer->transform().position().x, 2);
    } else {
      EXPECT_TRUE(log.contains(engine::LogLevel::Warning, c.warning)) << c.warning;
      EXPECT_TRUE(level->ghostMetadata) << "the metadata still feeds the versus panel";
    }
    // The reset also drops the car's registration, so it is renewed before the next case loads.
    engine::Runtime::Reset();
    RegisterCar();
  }
  std::filesystem::remove_all(ghosts);
}

// The pitch climbs faster than it falls: half a second of throttle brings it to 1.5 and another
// second to its top of 2, while a full second without throttle takes off only 0.5.
TEST_F(RideTest, EngineSoundsCrossFadeWithThePitch) {
  Load();
  StartRide();
  Seconds(0.5f);
  EXPECT_NEAR(level->engineAudioPitch, 1.5f, 0.05f);
  Seconds(1);
  EXPECT_FLOAT_EQ(level->engineAudioPitch, 2);
  Throttle(false);
  Seconds(1);
  EXPECT_NEAR(level->engineAudioPitch, 1.5f, 0.05f);
}

TEST_F(RideTest, PauseStopsGameTimeAndResumeRestartsIt) {
  Load();
  StartRide();
  level->Pause();
  EXPECT_TRUE(level->paused());
  const float t = level->racingTime;
  // Frames still run during the pause, yet the racing time must not move.
  Frames(30);
  EXPECT_FLOAT_EQ(level->racingTime, t);
  level->Resume();
  Frames(30);
  EXPECT_GT(level->racingTime, t);
}

}  // namespace cragway::test
