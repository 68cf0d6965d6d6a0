// The vehicle templates of the catalog: the tree the drive model expects,
// the driver, sounds that loop without a click, and suspension that travels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/VehicleDescriptor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/render/Light.h"
#include "engine/render/Projector.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/DestroyAfter.h"
#include "vehicles/HeadCollisionScript.h"
#include "vehicles/HeadlightsOnOff.h"
#include "vehicles/Lights.h"
#include "vehicles/RustyScript.h"

namespace cragway::test {
namespace {

using namespace engine;

const char* const kVehicles[] = {"rover", "sprinter", "hauler", "crystal", "prototype", "dirtbike"};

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

// Driving against coasting on the free vehicle's start-of-ride tuning: under
// throttle on flat ground the vehicle reaches its top speed; released, the
// wheels' drag slows it within a few seconds, and one let go on the side of a
// dip comes to rest at its bottom within ten. The measured figures are
// printed for tuning.
TEST_P(VehicleTemplateTest, ThrottleMattersAndAReleasedVehicleComesToRest) {
  GameObject* g = GameObject::Create("ground");
  g->setLayer(10);
  g->AddComponent<EdgeCollider2D>()->setPoints({{-20, 0}, {600, 0}});
  RustyScript* car = Spawn({0, 1.2f, 0});
  Rigidbody2D* chassis = car->vehicleRigidBody ? car->vehicleRigidBody.get() : car->chassis->GetComponent<Rigidbody2D>();
  Frames(60);  // settles, parked
  car->go = true;
  float top = 0;
  std::vector<float> speeds;
  for (int i = 0; i < 12 * 60; ++i) {
    Frames(1);
    speeds.push_back(chassis->velocity().x);
    top = std::max(top, speeds.back());
  }
  const auto reached = std::find_if(speeds.begin(), speeds.end(), [&](float v) { return v >= 0.95f * top; });
  const float toTop = static_cast<float>(reached - speeds.begin() + 1) / 60.0f;
  car->go = false;
  Frames(3 * 60);
  const float after3 = chassis->velocity().x;
  Frames(3 * 60);
  const float after6 = chassis->velocity().x;
  std::printf("[ %s ] top %.2f units/s (%.1f m/s), 0 to 95%% of top in %.2f s; released: %.2f after 3 s, %.2f after 6 s\n",
              GetParam(), top, top * 1.5f, toTop, after3, after6);
  EXPECT_GT(top, 5.0f);
  EXPECT_LT(after3, 0.4f * top) << "coasts on too long";
  EXPECT_LT(std::abs(after6), 0.15f * top);
  EXPECT_FALSE(car->driverDown);
  Object::DestroyImmediate(&car->gameObject());
  Object::DestroyImmediate(g);

  // A dip: y = 0.012 x² between two hills 5.4 units high; let go at rest on one side.
  GameObject* dip = GameObject::Create("dip");
  dip->setLayer(10);
  std::vector<Vec2> points;
  for (float x = -30; x <= 30.01f; x += 1) points.push_back({x, 0.012f * x * x});
  dip->AddComponent<EdgeCollider2D>()->setPoints(points);
  car = Spawn({-20, 0.012f * 400 + 1.3f, 0});
  chassis = car->vehicleRigidBody ? car->vehicleRigidBody.get() : car->chassis->GetComponent<Rigidbody2D>();
  car->go = true;  // a step with a pedal clears the parking brake; then let go
  Frames(2);
  car->go = false;
  float settledAt = -1;
  for (int i = 0; i < 20 * 60; ++i) {
    Frames(1);
    const bool resting = std::abs(chassis->velocity().x) < 0.3f && std::abs(chassis->position().x) < 4;
    if (!resting) settledAt = -1;
    else if (settledAt < 0) settledAt = static_cast<float>(i + 1) / 60.0f;
  }
  std::printf("[ %s ] released in the dip: at rest from %.1f s (at x %.2f, %.2f units/s)\n", GetParam(), settledAt,
              chassis->position().x, chassis->velocity().x);
  EXPECT_GE(settledAt, 0) << "still rocking after 20 s";
  EXPECT_LT(settledAt, 11.0f);
}

// A night level is drivable in every vehicle: its lamp's glow is what the
// headlight zones switch, and the lamp, at the very front, is what meets a
// wall first and shatters, taking the glow with it.
TEST_P(VehicleTemplateTest, ZoneLightsTheLampAndTheLampShattersAgainstAWall) {
  GameObject* g = GameObject::Create("ground");
  g->setLayer(10);
  g->AddComponent<EdgeCollider2D>()->setPoints({{-20, 0}, {80, 0}});
  GameObject* z = GameObject::Create("LightsOn");
  z->transform().setPosition({6, 2, 0});
  auto* zoneBox = z->AddComponent<BoxCollider2D>();
  zoneBox->setSize({4, 6});
  zoneBox->setIsTrigger(true);
  z->AddComponent<HeadlightsOnOff>();
  RustyScript* car = Spawn({0, 1.2f, 0});
  car->SetUpgradeLevels(1, 1, 1, 1);
  Frames(60);
  ASSERT_EQ(car->vehicleLights.size(), 1u);
  Ref<GameObject> glow(car->vehicleLights[0].get());
  ASSERT_TRUE(glow);
  EXPECT_FALSE(glow->activeSelf()) << "dark outside the zones";
  Lights* lamp = glow->transform().parent()->gameObject().GetComponent<Lights>();
  ASSERT_NE(lamp, nullptr) << "the glow hangs on a lamp that can shatter";
  EXPECT_TRUE(lamp->smashHeadlightFX);
  Ref<Lights> lampRef(lamp);

  // A wall whose foot lies just below the lamp, so nothing lower reaches it first.
  const Vec3 at = lamp->transform().position();
  GameObject* wall = GameObject::Create("wall");
  wall->setLayer(10);
  wall->transform().setPosition({at.x + 14, at.y - 0.03f + 2, 0});
  wall->AddComponent<BoxCollider2D>()->setSize({1, 4});

  Rigidbody2D* chassis = car->vehicleRigidBody ? car->vehicleRigidBody.get() : car->chassis->GetComponent<Rigidbody2D>();
  car->go = true;
  for (int i = 0; i < 600 && chassis->position().x < 9; ++i) Frames(1);
  ASSERT_GE(chassis->position().x, 9);
  ASSERT_TRUE(glow);
  EXPECT_TRUE(glow->activeSelf()) << "the zone switched the lights on";
  for (int i = 0; i < 900 && lampRef; ++i) Frames(1);
  EXPECT_FALSE(lampRef) << "the lamp met the wall";
  EXPECT_FALSE(glow) << "its glow went with it";
  auto effects = GameObject::FindObjectsOfType<DestroyAfter>();
  EXPECT_EQ(std::count_if(effects.begin(), effects.end(),
                          [](DestroyAfter* e) { return e->gameObject().name().starts_with("LampSmash"); }),
            1)
      << "one spray of glass";
  car->EnableHeadlights(true);  // nothing left to light
}

// Devices without real shadows get a blob under every vehicle: a projector
// looking down whose depth range takes in the ground the vehicle stands on.
TEST_P(VehicleTemplateTest, AtTheLowestQualityABlobShadowReachesTheGroundUnderIt) {
  GameObject* g = GameObject::Create("ground");
  g->setLayer(10);
  g->AddComponent<EdgeCollider2D>()->setPoints({{-20, 0}, {20, 0}});
  struct Restore {
    ~Restore() { QualitySettings::Reset(); }
  } restore;
  // The game manager applies the player's shadow switch when it starts: let
  // it start first, so the quality level set below is the one in force.
  (void)GameManager::settings();
  for (int level : {0, static_cast<int>(QualitySettings::levels().size()) - 1}) {
    SCOPED_TRACE(level);
    QualitySettings::SetQualityLevel(level);
    RustyScript* car = Spawn({0, 1.2f, 0});
    Frames(120);
    auto projectors = car->gameObject().GetComponentsInChildren<Projector>(true);
    ASSERT_EQ(QualitySettings::shadows() == ShadowQuality::Disable, level == 0) << "no real shadows at the lowest level, real ones at the highest";
    if (level != 0) {
      EXPECT_TRUE(projectors.empty()) << "real shadows: no blob";
    } else {
      ASSERT_EQ(projectors.size(), 1u);
      const Projector* p = projectors[0];
      EXPECT_EQ(p->ignoreLayers, ~(1u << 10)) << "it falls on the ground only";
      const float depth = p->transform().position().y;  // looking straight down at y = 0
      EXPECT_GT(depth, p->nearClipPlane);
      EXPECT_LT(depth, p->farClipPlane);
    }
    Object::DestroyImmediate(&car->gameObject());
  }
}

INSTANTIATE_TEST_SUITE_P(Catalog, VehicleTemplateTest, ::testing::ValuesIn(kVehicles),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace cragway::test
