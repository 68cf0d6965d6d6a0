// The vehicle templates of the catalog: the tree the drive model expects,
// the driver, sounds that loop without a click, and suspension that travels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/VehicleDescriptor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/HeadCollisionScript.h"
#include "vehicles/RustyScript.h"

namespace cragway::test {
namespace {

using namespace engine;

const char* const kVehicles[] = {"rover", "sprinter", "hauler", "crystal", "prototype"};

class VehicleTemplateTest : public WorldTest, public ::testing::WithParamInterface<const char*> {
 protected:
  RustyScript* Spawn(Vec3 at) {
    GameObject* go = Instantiate(Prefab::Require(std::string("Vehicles/") + GetParam()), at, Quat::Identity());
    return go->GetComponent<RustyScript>();
  }
};

TEST_P(VehicleTemplateTest, HasTheTreeTheDriveModelExpects) {
  const Prefab& p = Prefab::Require(std::string("Vehicles/") + GetParam());
  const GameObject& root = p.root();
  auto* car = root.GetComponent<RustyScript>();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(root.GetComponent<VehicleIdentity>(), car);  // the catalog reads the identity from it
  EXPECT_EQ(car->identifier, GetParam());
  EXPECT_EQ(root.tag(), "Player");
  EXPECT_TRUE(car->preview);
  EXPECT_TRUE(car->engineIdle && car->engineHighRev);

  for (const char* axle : {"axel_front", "axel_rear"}) {
    GameObject* a = root.FindChild(axle);
    ASSERT_NE(a, nullptr) << axle;
    auto* hinge = a->GetComponent<HingeJoint2D>();
    ASSERT_NE(hinge, nullptr) << axle;
    EXPECT_EQ(hinge->connectedBody(),
              (std::string(axle) == "axel_front" ? car->frontWheel : car->rearWheel)->GetComponent<Rigidbody2D>());
  }
  auto springs = car->chassis->GetComponents<SpringJoint2D>();
  ASSERT_EQ(springs.size(), 2u);
  EXPECT_EQ(springs[0]->connectedBody(), car->rearWheel->GetComponent<Rigidbody2D>()) << "rear spring first";
  EXPECT_EQ(springs[1]->connectedBody(), car->frontWheel->GetComponent<Rigidbody2D>());

  ASSERT_TRUE(car->character);
  for (Rigidbody2D* part : car->character->GetComponentsInChildren<Rigidbody2D>(true))
    EXPECT_EQ(part->gameObject().layer(), 9) << part->gameObject().name();
  EXPECT_GE(car->character->GetComponentsInChildren<Rigidbody2D>(true).size(), 3u);
  EXPECT_FALSE(car->characterJoints.empty());
  for (auto& j : car->characterJoints) EXPECT_TRUE(j);
  auto* head = car->character->GetComponentInChildren<HeadCollisionScript>(true);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->car.get(), &root);
  EXPECT_TRUE(head->hatInstance);
  EXPECT_TRUE(head->headSmashFX);
  EXPECT_TRUE(head->headSmash);
  EXPECT_FALSE(car->vehicleLights.empty());
  EXPECT_EQ(root.GetComponentsInChildren<ParticleSystem>(true).size(), 2u);
}

TEST_P(VehicleTemplateTest, CreatedVehicleFindsItsPartsAndWearsAHat) {
  RustyScript* car = Spawn({0, 30, 0});
  Frames(1);
  EXPECT_TRUE(car->rearAxel && car->frontAxel);
  EXPECT_EQ(car->suspension.size(), 2u);
  EXPECT_TRUE(car->sprayParticles);
  EXPECT_TRUE(car->smokeParticlesEnabled);
  EXPECT_NE(car->sprayParticles.get(), car->smokeParticles.get());
  auto* head = car->character->GetComponentInChildren<HeadCollisionScript>();
  EXPECT_TRUE(head->hat);
  EXPECT_TRUE(head->hatRenderer);
  EXPECT_EQ(head->script.get(), car);
}

TEST_P(VehicleTemplateTest, EngineSoundsLoopWithoutAJump) {
  auto* car = Prefab::Require(std::string("Vehicles/") + GetParam()).root().GetComponent<RustyScript>();
  for (const auto& clip : {car->engineIdle, car->engineHighRev}) {
    ASSERT_TRUE(clip);
    const std::vector<int16_t>& pcm = clip->pcm();
    ASSERT_GT(pcm.size(), 1000u);
    int largestStep = 0, loudest = 0;
    for (size_t i = 1; i < pcm.size(); ++i) largestStep = std::max(largestStep, std::abs(pcm[i] - pcm[i - 1]));
    for (int16_t s : pcm) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    EXPECT_GT(loudest, 8000) << clip->name();
    EXPECT_LE(std::abs(pcm.front() - pcm.back()), largestStep) << clip->name() << ": the loop clicks at its seam";
  }
}

TEST_P(VehicleTemplateTest, SuspensionGivesUnderTheVehiclesWeight) {
  GameObject* g = GameObject::Create("ground");
  g->setLayer(10);
  g->AddComponent<EdgeCollider2D>()->setPoints({{-20, 0}, {20, 0}});
  RustyScript* car = Spawn({0, 2.5f, 0});
  Rigidbody2D* chassis = car->vehicleRigidBody ? car->vehicleRigidBody.get() : car->chassis->GetComponent<Rigidbody2D>();
  Rigidbody2D* wheel = car->rearWheelBody;
  auto gap = [&] { return chassis->GetPoint(wheel->position()).y; };  // wheel height in the chassis frame
  Frames(5);
  float hanging = gap();
  Frames(120);
  // Resting on the ground the wheel sits higher in the chassis than when it
  // hung in the air: the spring carries the load (a locked arm gives < 0.01).
  EXPECT_GT(gap() - hanging, 0.03f);
  EXPECT_LT(gap() - hanging, 0.2f);
  EXPECT_FALSE(car->driverDown);
}

INSTANTIATE_TEST_SUITE_P(Catalog, VehicleTemplateTest, ::testing::ValuesIn(kVehicles),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace cragway::test
