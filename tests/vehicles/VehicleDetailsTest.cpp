// Vehicle details on real bodies: the dirt bike's swing arm, lamps that
// shatter, headlight zones, rattling parts, the rowing boat and the blob
// shadow of the low quality levels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Light.h"
#include "engine/render/Projector.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/BlobShadowProjector.h"
#include "vehicles/BoatAnimControl.h"
#include "vehicles/DestroyAfter.h"
#include "vehicles/DirtBikeScript.h"
#include "vehicles/HeadlightsOnOff.h"
#include "vehicles/Lights.h"
#include "vehicles/RustyScript.h"
#include "vehicles/VibratingPartScript.h"

namespace cragway::test {
namespace {

using namespace engine;

// Shared scene builders for the vehicle details: ground, a bike at the lowest upgrades, and
// headlight zones. Tests advance it in frames, 60 to the second.
class VehicleDetailsTest : public WorldTest {
 protected:
  // The quality level is global and one test changes it, so it is put back here; otherwise the
  // tests that follow would run at whatever level was left.
  void TearDown() override {
    QualitySettings::Reset();
    WorldTest::TearDown();
  }
  // Ground whose top is y = 0 from x = -50 to 350; with bumps, rolling
  // humps 0.25 high every 5 units from x = 10 on.
  static void Ground(bool bumps = false) {
    GameObject* g = GameObject::Create("Ground");
    g->setLayer(10);
    if (!bumps) {
      // A box 400 wide around x = 150 covers -50 to 350, and a height of 2 around y = -1 puts the
      // top at 0.
      g->transform().setPosition({150, -1, 0});
      g->AddComponent<BoxCollider2D>()->setSize({400, 2});
      return;
    }
    // The humps are sampled every 0.25 units, 20 pieces to a hump. The curve starts at x = 10 with
    // height 0 and no slope, so the flat part runs into it without a step; the first crest of 0.25
    // is at x = 12.5.
    std::vector<Vec2> points;
    for (float x = -50; x <= 350; x += 0.25f)
      points.push_back({x, x < 10 ? 0.0f : 0.125f * (1 - std::cos((x - 10) * 2 * 3.14159265f / 5))});
    g->AddComponent<EdgeCollider2D>()->setPoints(points);
  }
  static RustyScript* Bike(Vec3 at = {0, 1.0f, 0}) {
    GameObject* go = Instantiate(Prefab::Require("Vehicles/dirtbike"), at, Quat::Identity());
    auto* bike = go->GetComponent<RustyScript>();
    bike->SetUpgradeLevels(1, 1, 1, 1);
    return bike;
  }
  // The entry stays in the list after its lamp is destroyed and then yields null, which the
  // landing test relies on.
  static GameObject* Headlight(RustyScript* bike) { return bike->vehicleLights.at(0).get(); }
  // A trigger zone over the ground from x0 to x1.
  static HeadlightsOnOff* Zone(float x0, float x1, bool on) {
    GameObject* z = GameObject::Create(on ? "LightsOn" : "LightsOff");
    // Centred at y = 2 with height 4, the zone reaches from the ground up to 4.
    z->transform().setPosition({(x0 + x1) / 2, 2, 0});
    auto* box = z->AddComponent<BoxCollider2D>();
    box->setSize({x1 - x0, 4});
    box->setIsTrigger(true);
    auto* zone = z->AddComponent<HeadlightsOnOff>();
    zone->turnLightsOn = on;
    return zone;
  }
  // Cuts a fraction of a frame off: 0.5 s is 30 frames.
  void Seconds(float s) { Frames(static_cast<int>(s * 60)); }
};

// The arm is re-aimed each frame from the wheel's position to the pivot, so the test works out the
// same angle by itself and compares the two during a ride over humps.
TEST_F(VehicleDetailsTest, SwingArmPointsFromTheRearWheelToItsPivotOverBumps) {
  // The conversion uses 57.32 instead of 57.2958, so 45 degrees comes out as about 45.02 and the
  // tolerance has to allow for it.
  EXPECT_NEAR(DirtBikeScript::ArmAngle({1, 1, 0}, {0, 0, 0}), 45.0f, 0.03f);
  EXPECT_NEAR(DirtBikeScript::ArmAngle({-1, 0, 0}, {0, 0, 0}), 180.05f, 0.05f) << "57.32 degrees a radian";

  Ground(true);
  RustyScript* bike = Bike();
  GameObject* arm = bike->gameObject().FindChild("chassis/swing_arm");
  GameObject* wheel = bike->rearWheel.get();
  ASSERT_NE(arm, nullptr);
  auto* script = bike->gameObject().FindChild("axel_rear")->GetComponent<DirtBikeScript>();
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->rearWheelHandle.get(), &arm->transform());
  EXPECT_EQ(script->rearWheel.get(), &wheel->transform());
  // The arm body's centre of mass sits 0.1 lower than its shape alone puts it.
  auto* armBody = bike->gameObject().FindChild("axel_rear")->GetComponent<Rigidbody2D>();
  // The centre in use is remembered, the one given by the shape is computed for comparison, and
  // the first is put back below so that the ride runs on the bike's own setting.
  const Vec2 com = armBody->centerOfMass();
  armBody->ResetCenterOfMass();
  EXPECT_NEAR(com.y, armBody->centerOfMass().y - 0.1f, 1e-4f);
  EXPECT_NEAR(com.x, armBody->centerOfMass().x, 1e-4f);
  armBody->setCenterOfMass(com);

  // Lets the bike settle on its suspension before the throttle opens.
  Seconds(1);
  bike->go = true;
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 360; ++i) {
    Frames(1);
    const Vec3 p = arm->transform().position(), w = wheel->transform().position();
    // Uses the same 57.32 as the arm, so the tolerance does not have to absorb a difference in
    // conversion.
    const float expected = std::atan2(p.y - w.y, p.x - w.x) * 57.32f;
    float z = arm->transform().eulerAngles().z;
    // Euler angles come back as 0 to 360, while atan2 gives -180 to 180; 350 has to become -10
    // before the two can be compared.
    if (z > 180) z -= 360;
    ASSERT_NEAR(z, expected, 0.05f) << "frame " << i;
    // Taking off the chassis' rotation leaves the arm's own swing, so a bike that pitches with a
    // rigid arm would not pass the range check below.
    const float relative = z - bike->vehicleRigidBody->rotation();
    lowest = std::min(lowest, relative);
    highest = std::max(highest, relative);
  }
  EXPECT_GT(highest - lowest, 3) << "the suspension worked the arm over the bumps";
  // The humps begin at x = 10, so by 30 the bike has crossed several.
  EXPECT_GT(bike->vehicleRigidBody->position().x, 30) << "rode over the bumps";
  EXPECT_FALSE(bike->driverDown);
}

TEST_F(VehicleDetailsTest, LampShattersOnceOnAHardContactWithItsEffectWhereItWas) {
  // The lifetime of 30 s keeps the effect alive past the end of the test, so effects can be
  // counted by their DestroyAfter component.
  Prefab::Register("Effects/TestLampSmash",
                   {{"name", "TestLampSmash"}, {"components", {{{"type", "DestroyAfter"}, {"lifetime", 30}}}}});
  GameObject* lamp = GameObject::Create("Lamp");
  lamp->transform().setPosition({0, 3, 0});
  lamp->AddComponent<Rigidbody2D>();
  lamp->AddComponent<CircleCollider2D>()->setRadius(0.1f);
  GameObject* glow = GameObject::CreateChild(*lamp, "Glow");
  auto* lights = lamp->AddComponent<Lights>();
  lights->smashHeadlightFX.name = "Effects/TestLampSmash";
  ASSERT_EQ(lights->childTransform.size(), 2u) << "its own object and the one below it";
  Ground();
  // A Ref reads as empty once its object is destroyed. The plain pointer does not, so the loop
  // below uses lamp only while lampRef still holds.
  Ref<GameObject> lampRef(lamp), glowRef(glow);
  Vec3 lastPosition;
  int frames = 0;
  // The frame limit ends the loop if the lamp does not break, and the check after it then reports
  // the failure.
  while (lampRef && frames++ < 120) {
    // Taken before each frame, because after the frame in which it breaks the lamp can no longer
    // be asked.
    lastPosition = lamp->transform().position();
    Frames(1);
  }
  ASSERT_FALSE(lampRef) << "the lamp is gone";
  auto effects = GameObject::FindObjectsOfType<DestroyAfter>();
  ASSERT_EQ(effects.size(), 1u);
  const Transform& t = effects[0]->transform();
  EXPECT_NEAR(t.position().x, lastPosition.x, 0.01f);
  // A lamp of radius 0.1 resting on the ground has its centre at 0.1.
  EXPECT_NEAR(t.position().y, 0.1f, 0.15f) << "on the ground where it broke";
  // The effect takes the lamp's place but not its rotation.
  EXPECT_EQ(t.rotation(), Quat::Identity());

  // Two contacts in one step break it once.
  GameObject* second = GameObject::Create("Lamp2");
  auto* l2 = second->AddComponent<Lights>();
  l2->smashHeadlightFX.name = "Effects/TestLampSmash";
  Collision2D hit;
  l2->OnCollisionEnter2D(hit);
  l2->OnCollisionEnter2D(hit);
  // The first contact marks the lamp as smashed and hides it at once. The object still exists
  // until the frame ends, which is why the second contact reaches it and has to be turned away by
  // the mark.
  EXPECT_TRUE(l2->smashed);
  EXPECT_FALSE(second->activeSelf());
  Frames(1);
  // One effect from the falling lamp, which is still alive, and one from this lamp; a second break
  // would make three.
  EXPECT_EQ(GameObject::FindObjectsOfType<DestroyAfter>().size(), 2u);
}

TEST_F(VehicleDetailsTest, BikeLampBreaksWhenTheBikeLandsOnItsNose) {
  Ground();
  // Dropped nose first (turned 135 degrees clockwise the lamp is its lowest point).
  GameObject* go = Instantiate(Prefab::Require("Vehicles/dirtbike"), Vec3{0, 2.5f, 0}, Quat::Euler(0, 0, -135));
  auto* bike = go->GetComponent<RustyScript>();
  Ref<GameObject> lamp(bike->gameObject().FindChild("chassis/lamp"));
  ASSERT_TRUE(lamp);
  Seconds(2);
  EXPECT_EQ(GameObject::FindObjectsOfType<DestroyAfter>().size(), 1u) << "one spray of glass";
  EXPECT_FALSE(lamp) << "the nose hit the ground";
  // The bike's light list holds the same object, so its entry has to read as null after the break.
  EXPECT_EQ(Headlight(bike), nullptr) << "the headlight went with it";
  bike->EnableHeadlights(true);  // no lamp left to switch: nothing happens
}

TEST_F(VehicleDetailsTest, HeadlightsSwitchOnEnteringAZoneAndOffInTheNext) {
  Ground();
  RustyScript* bike = Bike();
  // The gap from 30 to 45 lets the bike leave the first zone completely before it enters the
  // second.
  HeadlightsOnOff* on = Zone(8, 30, true);
  HeadlightsOnOff* off = Zone(45, 60, false);
  Seconds(0.5f);
  ASSERT_NE(Headlight(bike), nullptr);
  EXPECT_FALSE(Headlight(bike)->activeSelf()) << "off outside the zones";
  bike->go = true;
  auto x = [&] { return bike->vehicleRigidBody->position().x; };
  // The limit of 1200 frames, 20 s, stops the loop if the bike gets stuck; the position check
  // after it then fails.
  for (int i = 0; i < 1200 && x() < 20; ++i) Frames(1);
  ASSERT_GT(x(), 20);
  EXPECT_TRUE(Headlight(bike)->activeSelf()) << "switched on in the dark zone";
  EXPECT_EQ(on->rustyScript.get(), bike) << "the vehicle found is remembered";
  EXPECT_TRUE(on->lightsChanged);

  // Staying inside does not repeat it.
  Headlight(bike)->SetActive(false);
  Frames(10);
  EXPECT_FALSE(Headlight(bike)->activeSelf());

  for (int i = 0; i < 1200 && x() < 52; ++i) Frames(1);
  ASSERT_GT(x(), 52);
  EXPECT_FALSE(Headlight(bike)->activeSelf()) << "the next zone switches them off";
  EXPECT_TRUE(off->lightsChanged);
  // At x = 75 the whole bike is well past the zone's end at 60, so its last collider has left.
  for (int i = 0; i < 1200 && x() < 75; ++i) Frames(1);
  EXPECT_FALSE(off->lightsChanged) << "leaving clears the mark";
}

TEST_F(VehicleDetailsTest, ZoneIgnoresWhatIsNoWheeledVehicleAndActsAgainAfterALeave) {
  HeadlightsOnOff* zone = Zone(0, 4, false);
  GameObject* rock = GameObject::Create("Rock");
  auto* rockCollider = rock->AddComponent<BoxCollider2D>();
  // The handlers are called directly here, so the order of entering and leaving is exact. Without
  // a vehicle the mark must stay clear, or the next real one would be ignored.
  zone->OnTriggerEnter2D(*rockCollider);
  EXPECT_FALSE(zone->lightsChanged) << "nothing to switch";

  GameObject* lamp = GameObject::Create("lamp");
  GameObject* car = GameObject::Create("car");
  auto* rusty = car->AddComponent<RustyScript>();
  rusty->vehicleLights.emplace_back(lamp);
  // The collider sits on a child and the script on its parent, as with a real wheel, so the zone
  // has to search upwards.
  GameObject* wheel = GameObject::CreateChild(*car, "wheel");
  auto* wheelCollider = wheel->AddComponent<CircleCollider2D>();
  zone->OnTriggerEnter2D(*wheelCollider);
  EXPECT_FALSE(lamp->activeSelf());
  // Lit by hand so that a second switch-off would show; the mark set by the first entry must
  // prevent it.
  lamp->SetActive(true);
  zone->OnTriggerEnter2D(*wheelCollider);
  EXPECT_TRUE(lamp->activeSelf()) << "once per stay";
  // Leaving clears the mark, and that is what lets the next entry act.
  zone->OnTriggerExit2D(*wheelCollider);
  zone->OnTriggerEnter2D(*wheelCollider);
  EXPECT_FALSE(lamp->activeSelf()) << "leaving and re-entering repeats it";
}

TEST_F(VehicleDetailsTest, BlobShadowFollowsTheBikeOnTheGroundAtLowQualityAndIsOffAtHigh) {
  // Set before the bike is created, because the shadow is kept or switched off according to the
  // level it finds as it starts.
  QualitySettings::SetQualityLevel(0);
  Ground();
  RustyScript* bike = Bike();
  GameObject* shadow = bike->gameObject().FindChild("chassis/blob_shadow");
  ASSERT_NE(shadow, nullptr);
  auto* blob = shadow->GetComponent<BlobShadowProjector>();
  auto* projector = shadow->GetComponent<Projector>();
  ASSERT_NE(projector, nullptr);
  EXPECT_TRUE(blob->enabled());
  EXPECT_EQ(blob->projector.get(), projector);
  EXPECT_FLOAT_EQ(projector->nearClipPlane, 1.5f);
  EXPECT_FLOAT_EQ(projector->farClipPlane, 5);
  EXPECT_FLOAT_EQ(projector->fieldOfView, 30);
  EXPECT_FLOAT_EQ(projector->aspectRatio, 1);
  // Only the terrain layer receives the shadow; the vehicle's and the driver's layers are among
  // those left out, so the bike does not darken itself.
  EXPECT_TRUE(projector->AffectsLayer(10));
  for (int layer : {0, 8, 9, 11}) EXPECT_FALSE(projector->AffectsLayer(layer)) << layer;
  ASSERT_NE(projector->material, nullptr);
  EXPECT_NE(projector->material->GetTexture("_ShadowTex"), nullptr);

  bike->go = true;
  for (int second = 0; second < 4; ++second) {
    Seconds(1);
    const Vec2 chassis = bike->vehicleRigidBody->position();
    const Vec3 p = shadow->transform().position();
    EXPECT_NEAR(p.x, chassis.x, 0.6f) << "above the bike";
    EXPECT_GT(p.y, chassis.y) << "looking down from above it";
    // Straight down whatever the bike's lean, and the ground below within reach.
    const Vec3 forward = shadow->transform().forward();
    // The shadow object is a child of the chassis and would lean with it, so its direction has to
    // be corrected to point down as the bike moves.
    EXPECT_NEAR(forward.y, -1, 1e-3f);
    const Bounds volume = projector->volumeBounds();
    // The projected volume must have the ground's height between its bottom and top, and the
    // bike's x between its sides.
    EXPECT_LT(volume.min().y, 0.0f) << "reaches the ground";
    EXPECT_GT(volume.max().y, 0.0f);
    EXPECT_LT(volume.min().x, chassis.x);
    EXPECT_GT(volume.max().x, chassis.x);
  }
  // Shows that the bike really travelled; otherwise a shadow that stayed in place could pass the
  // checks above.
  EXPECT_GT(bike->vehicleRigidBody->position().x, 10);

  Runtime::Reset();
  QualitySettings::SetQualityLevel(5);
  Ground();
  RustyScript* high = Bike();
  GameObject* s = high->gameObject().FindChild("chassis/blob_shadow");
  EXPECT_FALSE(s->GetComponent<BlobShadowProjector>()->enabled()) << "real shadows: switched off";
  // At high quality the object has no projector at all, not merely a disabled one.
  EXPECT_EQ(s->GetComponent<Projector>(), nullptr);
}

// The part rattles about z alone, between its two limits, and keeps the x and y tilt it was placed
// with.
TEST_F(VehicleDetailsTest, RattlingPartKeepsItsTiltWithinItsLimits) {
  GameObject* pipe = GameObject::Create("Exhaust");
  pipe->transform().setLocalEulerAngles({10, 20, 0});
  auto* v = pipe->AddComponent<VibratingPartScript>();
  v->MinRotationLimit = -4;
  v->MaxRotationLimit = 3;
  // Both start outside the possible range, so the first frame replaces them.
  float lo = 99, hi = -99;
  for (int i = 0; i < 200; ++i) {
    Frames(1);
    const Vec3 e = pipe->transform().localEulerAngles();
    // An angle of -4 is read back as 356 and has to be brought below zero before it is compared.
    float z = e.z > 180 ? e.z - 360 : e.z;
    ASSERT_GE(z, -4.01f);
    ASSERT_LE(z, 3.01f);
    EXPECT_NEAR(e.x, 10, 0.01f);
    EXPECT_NEAR(e.y, 20, 0.01f);
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  // The swing has to use a good part of the range on both sides, so a part that hardly moves would
  // fail.
  EXPECT_LT(lo, -2);
  EXPECT_GT(hi, 1);
}

TEST_F(VehicleDetailsTest, BoatRowsAfterItsTargetAndFacesTheWayItGoes) {
  struct Case {
    const char* what;
    float offset;  // boat x - target x
    bool rows;
    float facing;
  };
  // The boat turns to 0 when it has to travel left and to 180 when it has to travel right. Five
  // units away it rows; two units away it still closes in, but without strokes.
  const Case cases[] = {{"5 units right of the target", 5, true, 0}, {"2 units left of it", -2, false, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime::Reset();
    Prefab::Register("Effects/TestSplash", {{"name", "TestSplash"}});
    GameObject* target = GameObject::Create("Target");
    target->transform().setPosition({20, 0, 0});
    GameObject* boat = GameObject::Create("Boat");
    // Its height and depth differ from the target's, so the checks below can show that it follows
    // in x alone.
    boat->transform().setPosition({20 + c.offset, 1, 2});
    GameObject::CreateChild(*boat, "Oars");
    auto* animator = boat->AddComponent<Animator>();
    animator->controller = "Boat";
    auto* control = boat->AddComponent<BoatAnimControl>();
    control->target = &target->transform();
    control->splashFX.name = "Effects/TestSplash";
    Frames(1);
    EXPECT_EQ(animator->GetBool("row"), c.rows);
    EXPECT_FLOAT_EQ(control->rotationTarget, c.facing);
    // The wanted facing is known after one frame, but the boat turns towards it gradually, so time
    // is given before the angle is read.
    Frames(120);
    float y = boat->transform().localEulerAngles().y;
    // Wrapped only when 0 is expected, where 359 means -1. Near 180 the same step would turn 181
    // into -179 and spoil the comparison.
    if (c.facing == 0 && y > 180) y -= 360;
    EXPECT_NEAR(y, c.facing, 1.5f);
    EXPECT_LT(std::fabs(boat->transform().position().x - 20), std::fabs(c.offset)) << "closer to the target";
    EXPECT_FLOAT_EQ(boat->transform().position().y, 1);
    EXPECT_FLOAT_EQ(boat->transform().position().z, 2);

    EXPECT_EQ(GameObject::Find("TestSplash(Clone)") != nullptr, c.rows) << "the strokes splash";
    // A second prefab name keeps the splash made by hand apart from those the rowing strokes have
    // left in the scene.
    Prefab::Register("Effects/TestSplashByHand", {{"name", "TestSplashByHand"}});
    control->splashFX.name = "Effects/TestSplashByHand";
    // A doubled boat shows whether the splash takes over its scale; the splash must keep a scale
    // of 1.
    boat->transform().setLocalScale({2, 2, 2});
    ASSERT_NE(control->splashFX.get(), nullptr);
    control->Splash();
    GameObject* splash = GameObject::Find("TestSplashByHand(Clone)");
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->transform().parent(), nullptr) << "left behind in the water";
    EXPECT_NEAR(splash->transform().position().x, boat->transform().position().x, 1e-4f);
    EXPECT_EQ(splash->transform().localScale(), (Vec3{1, 1, 1}));
  }
}

}  // namespace
}  // namespace cragway::test
