#pragma once

// A level scene built in code around a stand-in vehicle whose driver the
// test moves by hand: the start at x = 0, the finish 200 units on (300 m),
// flat ground, an optional unlock mark, and the real interface scene.

#include <memory>
#include <optional>
#include <string>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/Utility.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "level/LevelManager.h"
#include "level/LevelTuning.h"
#include "level/RefuelPrompt.h"
#include "level/RideEndPanel.h"
#include "level/RideHud.h"
#include "level/UIScript.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/CarScript.h"

namespace cragway::test {

// A vehicle without physics: its child "driver" is what the level follows.
class LevelTestCar final : public CarScript {
  ENGINE_COMPONENT(LevelTestCar)
  engine::Ref<engine::GameObject> driver;
  engine::Color particles;
  engine::GameObject* player() const override { return driver.get(); }
  void SetParticleColor(engine::Color c) override { particles = c; }
  void Reflect(engine::Fields& f) override {
    CarScript::Reflect(f);
    f.field("driver", driver);
  }
};

struct TestTuning final : ILevelTuning {
  int32_t coins = 0;
  bool noFuel = false;
  int32_t GetLevelCoins(const std::string&) const override { return coins; }
  bool fuelDisabled() const override { return noFuel; }
};

struct TestDevice final : IDeviceQueries {
  bool tv = false;
  bool isAndroidTV() override { return tv; }
  bool isGooglePlayServicesAvailable() override { return false; }
};

class RideTest : public WorldTest {
 protected:
  static constexpr float kLengthUnits = 200;

  void SetUp() override {
    WorldTest::SetUp();
    ResetStorage();
    tuning = std::make_shared<TestTuning>();
    LevelTuning::Set(tuning);
    device = std::make_shared<TestDevice>();
    GameServices::SetDevice(device);
    RegisterCar();
  }
  void TearDown() override {
    WorldTest::TearDown();
    LevelTuning::Set(nullptr);
    GameServices::SetDevice(nullptr);
    ResetStorage();
  }
  static void ResetStorage() {
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
  }
  static void RegisterCar() {
    engine::Prefab::Register(
        "Vehicles/testcar",
        {{"name", "testcar"},
         {"tag", "Player"},
         {"components",
          {{{"type", "LevelTestCar"}, {"identifier", "testcar"}, {"driver", "testcar/driver"},
            {"fuelConsumptionActive", 0.04}}}},
         {"children", {{{"name", "driver"}}}}});
  }

  // The level scene; `unlockMarkX` places an unlock mark there.
  // Without `selectVehicle` the level is chosen but no vehicle (the test vehicle drives).
  void Load(std::optional<float> unlockMarkX = std::nullopt, bool selectLevel = true, bool selectVehicle = true) {
    nlohmann::json manager = {{"type", "LevelManager"},
                              {"startPosition", {0, 1, 0}},
                              {"testCarPrefab", "Vehicles/testcar"},
                              {"targetCoinValue", 0}};
    nlohmann::json objects = nlohmann::json::array();
    if (unlockMarkX) {
      manager["unlockLevelMark"] = "Mark";
      objects.push_back({{"name", "Mark"}, {"position", {*unlockMarkX, 0, 0}}});
    }
    objects.push_back({{"name", "LevelManager"},
                       {"components", {manager}},
                       {"children", {{{"name", "Finish"}, {"position", {kLengthUnits, 0, 0}}}}}});
    engine::SceneManager::RegisterScene("RideTest", {{"objects", objects}});
    if (selectLevel) {
      if (selectVehicle) GameManager::SelectVehicle(engine::PrefabRef{"Vehicles/testcar"});
      GameManager::SelectLevel(GameManager::settings().levels.front());
      GameManager::StartGame();
    }
    engine::SceneManager::LoadSceneNow("RideTest");
    level = engine::GameObject::FindObjectOfType<LevelManager>();
    ASSERT_NE(level, nullptr);
  }

  // Frames until the interface is handed over.
  void WaitForInterface() {
    for (int i = 0; i < 200 && !level->ui; ++i) Frames(1);
    ASSERT_TRUE(level->ui);
  }
  UIScript& ui() { return *level->ui.get(); }
  RideHud& hud() { return *ui().hud(); }
  RefuelPrompt& refuel() { return *ui().refuelPrompt(); }
  RideEndPanel& endPanel() { return *ui().endPanel(); }
  const RideState& ride() { return level->ride(); }
  // Holds (or lifts) the throttle as a driver in code would.
  void Throttle(bool held) { level->pedalInput().Set(PedalSource::Autopilot, Pedal::Forward, held); }
  CarScript& car() { return *level->carScript.get(); }
  engine::Transform& driver() { return *level->playerTransform.get(); }

  // Presses the throttle and starts the clock.
  void StartRide() {
    WaitForInterface();
    Throttle(true);
    Frames(1);
    ASSERT_TRUE(level->racing());
  }
  void DriveTo(float x, int frames = 3) {
    driver().setPosition({x, 1, 0});
    Frames(frames);
  }
  // Game seconds of frames.
  void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }

  std::shared_ptr<TestTuning> tuning;
  std::shared_ptr<TestDevice> device;
  LevelManager* level = nullptr;
};

}  // namespace cragway::test
