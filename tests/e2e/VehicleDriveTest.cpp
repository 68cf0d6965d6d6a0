// Every wheeled vehicle of the catalog on terrain built from terrain data:
// drives right, holds still when parked, climbs a moderate hill, turns over
// in the air under the tilt torque, keeps its driver on a normal landing and
// loses it when it lands on its roof.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/CatalogResources.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/HovercraftScript.h"
#include "vehicles/RustyScript.h"
#include "world/TerrainScript.h"

namespace cragway::test {
namespace {

using namespace engine;

// Identifiers of the catalog's vehicles whose template is a wheeled vehicle.
std::vector<std::string> WheeledVehicles() {
  std::vector<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator(CatalogResources::Directory() + "/Vehicles")) {
    std::string id = entry.path().stem().string();
    const VehicleDescriptor* d = VehicleDescriptor::Find(id);
    if (d && d->vehicle && d->vehicle.get()->root().GetComponent<RustyScript>()) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Ground height of the hilly course: flat, then a 14-degree hill up to a
// plateau, then rolling ground.
float Hilly(float x) {
  if (x < 6) return 0;
  if (x < 26) return (x - 6) * 0.25f;
  return 5 + 0.6f * std::sin((x - 26) * 0.5f);
}
float Flat(float) { return 0; }
float Slope(float x) { return x * 0.18f; }  // about 10 degrees

class VehicleDriveTest : public WorldTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void Terrain(float (*height)(float)) {
    GameObject* g = GameObject::Create("Terrain");
    auto* t = g->AddComponent<TerrainScript>();
    t->points.clear();
    for (float x = -20; x <= 80; x += 0.5f) t->points.push_back({x, height(x)});
    t->bounds = {-20, -10, 100, 10};
    t->material = std::make_shared<PhysicsMaterial2D>("Ground", 0.9f, 0);
  }
  RustyScript* Vehicle(Vec3 at, float rotation = 0, int level = 1) {
    GameObject* go = Instantiate(*VehicleDescriptor::Find(GetParam())->vehicle.get(), at, Quat::Euler(0, 0, rotation));
    auto* car = go->GetComponent<RustyScript>();
    car->SetUpgradeLevels(level, level, level, level);
    return car;
  }
  void Seconds(float s) { Frames(static_cast<int>(s * 60)); }
  static Vec2 Pos(RustyScript* car) { return car->vehicleRigidBody->position(); }
};

TEST_P(VehicleDriveTest, DrivesRightOnFlatGroundAndHoldsStillWhenParked) {
  Terrain(Flat);
  RustyScript* car = Vehicle({0, 1.2f, 0});
  Seconds(1.5f);
  EXPECT_FALSE(car->driverDown);
  EXPECT_TRUE(car->vehicleOnGround);
  float parkedX = Pos(car).x;
  Seconds(1);
  EXPECT_NEAR(Pos(car).x, parkedX, 0.02f);
  EXPECT_FLOAT_EQ(car->remainingFuel, 1);

  car->go = true;
  Seconds(3);
  EXPECT_GT(Pos(car).x, parkedX + 8);
  EXPECT_GT(car->vehicleRigidBody->velocity().x, 4);
  EXPECT_FALSE(car->driverDown);
  EXPECT_LT(car->remainingFuel, 1);
}

TEST_P(VehicleDriveTest, ParkedOnASlopeItDoesNotRollAway) {
  Terrain(Slope);
  RustyScript* car = Vehicle({0, 1.4f, 0}, std::atan(0.18f) * 57.29578f);
  Seconds(1);
  Vec2 settled = Pos(car);
  Seconds(2);
  EXPECT_NEAR(Pos(car).x, settled.x, 0.05f);
  EXPECT_FALSE(car->driverDown);
}

TEST_P(VehicleDriveTest, ClimbsAModerateHill) {
  Terrain(Hilly);
  RustyScript* car = Vehicle({0, 1.2f, 0});
  Seconds(1);
  car->go = true;
  Seconds(6);
  EXPECT_GT(Pos(car).x, 27) << "stuck on the hill";
  EXPECT_GT(Pos(car).y, 4.5f);
  EXPECT_FALSE(car->driverDown);
}

TEST_P(VehicleDriveTest, TurnsOverInTheAirUnderTheTiltTorque) {
  RustyScript* car = Vehicle({0, 40, 0});
  car->go = true;
  Seconds(1.5f);
  EXPECT_FALSE(car->vehicleOnGround);
  EXPECT_GT(car->vehicleRigidBody->rotation(), 100) << "throttle turns the nose up";

  Runtime::Reset();
  car = Vehicle({0, 40, 0});
  car->stop = true;
  Seconds(1.5f);
  EXPECT_LT(car->vehicleRigidBody->rotation(), -100) << "the brake turns the nose down";
}

TEST_P(VehicleDriveTest, LandingOnItsRoofThrowsTheDriverOut) {
  Terrain(Flat);
  RustyScript* car = Vehicle({0, 3.5f, 0}, 180);
  Seconds(2);
  EXPECT_TRUE(car->driverDown);
  // The driver's parts now collide with the vehicle; nothing flies apart.
  EXPECT_LT(car->vehicleRigidBody->velocity().magnitude(), 3);

  Runtime::Reset();
  Terrain(Flat);
  car = Vehicle({0, 2.0f, 0});
  Seconds(2);
  EXPECT_FALSE(car->driverDown) << "a drop on the wheels is no crash";
}

INSTANTIATE_TEST_SUITE_P(Catalog, VehicleDriveTest, ::testing::ValuesIn(WheeledVehicles()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(VehicleCatalog, SixWheeledVehiclesAndTheHovercraft) {
  EXPECT_EQ(WheeledVehicles(),
            (std::vector<std::string>{"crystal", "dirtbike", "hauler", "prototype", "rover", "sprinter"}));
  const VehicleDescriptor* hover = VehicleDescriptor::Find("hovercraft");
  ASSERT_NE(hover, nullptr);
  auto* craft = hover->vehicle.get()->root().GetComponent<HovercraftScript>();
  ASSERT_NE(craft, nullptr);
  // Bought with the coins of the second world: dearer than the sprinter, cheaper than the hauler.
  const auto* sprinter = VehicleDescriptor::Find("sprinter")->vehicle.get()->root().GetComponent<CarScript>();
  const auto* hauler = VehicleDescriptor::Find("hauler")->vehicle.get()->root().GetComponent<CarScript>();
  EXPECT_GT(craft->price, sprinter->price);
  EXPECT_LT(craft->price, hauler->price);
  EXPECT_FALSE(craft->comingSoon);
}

// The vehicles are meant to feel different: measured, not read from their data.
TEST(VehicleCatalog, SprinterOutrunsTheRoverAndTheHaulerIsHeaviest) {
  std::map<std::string, float> speed, mass;
  for (const std::string& id : WheeledVehicles()) {
    Runtime::Reset();
    GameObject* g = GameObject::Create("Terrain");
    auto* t = g->AddComponent<TerrainScript>();
    t->points = {{-20, 0}, {200, 0}};
    t->bounds = {-20, -5, 220, 5};
    GameObject* go = Instantiate(*VehicleDescriptor::Find(id)->vehicle.get(), Vec3{0, 1.2f, 0}, Quat::Identity());
    auto* car = go->GetComponent<RustyScript>();
    car->SetUpgradeLevels(1, 1, 1, 1);
    car->go = true;
    for (int i = 0; i < 300; ++i) Runtime::Get().Frame(1.0 / 60);
    speed[id] = car->vehicleRigidBody->velocity().x;
    float m = 0;
    for (Rigidbody2D* rb : go->GetComponentsInChildren<Rigidbody2D>()) m += rb->mass();
    mass[id] = m;
  }
  Runtime::Reset();
  EXPECT_GT(speed["sprinter"], speed["rover"] * 1.25f);
  for (const auto& [id, m] : mass) {
    if (id != "hauler") {
      EXPECT_GT(mass["hauler"], m * 1.5f) << id;
    }
  }
}

}  // namespace
}  // namespace cragway::test
