// The wheeled drive model: upgrade levels and the values they set, fuel,
// pedals (drive, park, brake, reverse, airborne rotation), spray and smoke.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "tests/vehicles/VehicleFixture.h"

namespace cragway::test {
namespace {

using namespace engine;

// One catalog size, the four levels handed to the vehicle, the levels it should keep and the
// values it should derive. All three arrays run in the order engine, suspension, tires, front
// drive.
struct LevelCase {
  int maxLevel;
  std::array<int32_t, 4> given, stored;
  std::array<float, 4> values;  // engine, suspension, tires, front drive
};

// Each level is pulled into 1..maxLevel, then mapped to 0..1 as (level - 1) / (maxLevel - 1). With
// 11 levels, 25 is stored as 11 and gives 1, while 3 gives 2 / 10 = 0.2. With 3 levels, -4 becomes
// 1 and gives 0, and 2 gives 1 / 2.
TEST_F(VehicleTest, UpgradeLevelsAreCorrectedInPlaceAndNormalised) {
  const LevelCase cases[] = {
      {11, {0, 25, 3, 1}, {1, 11, 3, 1}, {0, 1, 0.2f, 0}},
      {3, {-4, 2, 3, 9}, {1, 2, 3, 3}, {0, 0.5f, 1, 1}},
      // A catalog with a single level has nothing to interpolate (no 0 / 0).
      {1, {0, 5, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.maxLevel);
    // The catalog goes in before the vehicle is spawned, because both the correction and the
    // scaling of the levels depend on its maximum.
    UseCatalog(c.maxLevel);
    Runtime::Reset();  // the next use reads the catalog again
    RustyScript* car = Spawn();
    // If the catalog had not been taken up, every expected value below would be measured against
    // the wrong maximum, so stop here.
    ASSERT_EQ(CarScript::GetUpgradeMaxLevel(), c.maxLevel);
    car->SetUpgradeLevels(c.given[0], c.given[1], c.given[2], c.given[3]);
    // The corrected levels must be written back to the vehicle and not just used for the
    // calculation.
    EXPECT_EQ(car->upgradeLevels, c.stored);
    EXPECT_FLOAT_EQ(car->engineUpdate, c.values[0]);
    EXPECT_FLOAT_EQ(car->suspensionUpdate, c.values[1]);
    EXPECT_FLOAT_EQ(car->tiresUpdate, c.values[2]);
    EXPECT_FLOAT_EQ(car->fwdUpdate, c.values[3]);
  }
}

// The entries of upgradeParts say what each slot controls, so a slot's position alone does not
// decide it. Here the first slot is fuel economy, the two in the middle have kinds the vehicle
// does not know, and the last one is the engine.
TEST_F(VehicleTest, SlotKindsChooseWhatAValueSets) {
  RustyScript* car = Spawn({0, 0, 0}, 0.4f, {{"upgradeParts", {4, 9, -1, 0}}, {"maxFuelConsumptionRatio", 1.0},
                                             {"minFuelConsumptionRatio", 0.6}});
  car->SetUpgradeLevels(6, 11, 11, 11);  // fuel economy at half way; unknown kinds; engine at the top
  // Level 6 of 11 is 5 / 10 = 0.5, and half way between the ratios 1.0 and 0.6 lies 0.8.
  EXPECT_FLOAT_EQ(car->fuelConsumptionRatio, 0.8f);
  EXPECT_FLOAT_EQ(car->engineUpdate, 1);
  // Unknown kinds set nothing: both middle slots are at level 11, yet no value other than the
  // engine's has moved from 0.
  EXPECT_FLOAT_EQ(car->suspensionUpdate, 0);
  EXPECT_FLOAT_EQ(car->tiresUpdate, 0);
  EXPECT_FLOAT_EQ(car->fwdUpdate, 0);
}

// Expected tuning when all four slots share one level. A negative motor speed drives forward, and
// a front torque of 0 means the front wheel does not pull.
struct TuningCase {
  const char* name;
  int level;
  bool invertedTilt;
  float rearSpeed, rearTorque, frontTorque, springHz, springDistance, angularDamping, airTorque, friction;
  Vec2 centreOfMass;
};

// Checks both ends of the tuning ranges; the inverted row differs from the first one only in the
// sign of the airborne torque.
TEST_F(VehicleTest, FreshTuningAtLowestAndHighestLevels) {
  const TuningCase cases[] = {
      {"level 1", 1, false, -1500, 50, 0, 8, 0.3f, 0.2f, 0.25f, 0.3f, {0, 0}},
      {"level 1 inverted tilt", 1, true, -1500, 50, 0, 8, 0.3f, 0.2f, -0.25f, 0.3f, {0, 0}},
      {"maximum", 11, false, -2500, 150, 150, 12, 0.25f, 1.2f, 1.25f, 0.9f, {0.2f, -0.3f}},
  };
  for (const TuningCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    RustyScript* car = Spawn();
    // Set before the upgrade call, because angularForceInAir is worked out there with its sign:
    // level 1 gives 0.25 normally and -0.25 when the tilt is inverted.
    car->invertedTilt = c.invertedTilt;
    car->SetUpgradeLevels(c.level, c.level, c.level, c.level);
    EXPECT_FLOAT_EQ(car->rearEngineForward.motorSpeed, c.rearSpeed);
    EXPECT_FLOAT_EQ(car->rearEngineForward.maxMotorTorque, c.rearTorque);
    // Reverse is the forward engine with its speed negated and the same torque, so level 1 gives
    // +1500 at torque 50.
    EXPECT_FLOAT_EQ(car->rearEngineReverse.motorSpeed, -c.rearSpeed);
    EXPECT_FLOAT_EQ(car->rearEngineReverse.maxMotorTorque, c.rearTorque);
    EXPECT_FLOAT_EQ(car->frontEngineForward.maxMotorTorque, c.frontTorque);
    // The front brake keeps the torque of the engine as it was created.
    EXPECT_FLOAT_EQ(car->stopEngine.maxMotorTorque, 50);
    // The strong brake does not scale with the engine level: 10000 at level 1 and at level 11.
    EXPECT_FLOAT_EQ(car->stopEngineMax.maxMotorTorque, 10000);
    // Without this check an empty suspension list would let the loop below pass without testing
    // anything.
    ASSERT_EQ(car->suspension.size(), 2u);
    for (auto& spring : car->suspension) {
      EXPECT_FLOAT_EQ(spring->frequency(), c.springHz);
      EXPECT_FLOAT_EQ(spring->distance(), c.springDistance);
      // 1 + 2 s asks for more than critical damping; the physics limit carries to the front.
      EXPECT_FLOAT_EQ(spring->dampingRatio(), 1);
    }
    EXPECT_FLOAT_EQ(car->vehicleRigidBody->angularDrag(), c.angularDamping);
    EXPECT_FLOAT_EQ(car->angularForceInAir, c.airTorque);
    EXPECT_FLOAT_EQ(car->frontWheelCollider->friction(), c.friction);
    EXPECT_FLOAT_EQ(car->rearWheelCollider->friction(), c.friction);
    // Equal friction would not prove this: both wheels have to use one and the same material.
    EXPECT_EQ(car->rearWheelCollider->sharedMaterial(), car->frontWheelCollider->sharedMaterial());
    EXPECT_EQ(car->vehicleRigidBody->centerOfMass(), c.centreOfMass);
  }
}

// The tire upgrade reaches both wheels, and a missing front collider must not end that work before
// the rear wheel has had its turn.
TEST_F(VehicleTest, WithoutAFrontWheelColliderTheRearWheelStillGetsItsGrip) {
  RustyScript* car = Spawn();
  GameObject* front = car->gameObject().FindChild("front_wheel");
  ASSERT_NE(front, nullptr);
  // No frame runs between this line and the upgrade, so the collider has to be gone at once and
  // not at the end of a frame.
  Object::DestroyImmediate(front->GetComponent<CircleCollider2D>());
  car->SetUpgradeLevels(11, 11, 11, 11);
  // The vehicle's own handle to the destroyed collider has to read as empty.
  EXPECT_FALSE(car->frontWheelCollider);
  ASSERT_TRUE(car->rearWheelCollider);
  EXPECT_FLOAT_EQ(car->rearWheelCollider->friction(), 0.9f);
}

// The rear wheel has radius 0.4 and the front one 0.2 here. To cover the same road the smaller
// wheel must turn 0.4 / 0.2 = 2 times as fast, forward and in reverse.
TEST_F(VehicleTest, SmallerFrontWheelTurnsFasterInProportion) {
  RustyScript* car = Spawn({0, 0, 0}, 0.2f);
  // Only the front drive is at its top, so the front motor pulls while the engine stays at its
  // lowest level.
  car->SetUpgradeLevels(1, 1, 1, 11);
  EXPECT_FLOAT_EQ(car->frontEngineForward.motorSpeed, 2 * car->rearEngineForward.motorSpeed);
  EXPECT_FLOAT_EQ(car->frontEngineReverse.motorSpeed, -2 * car->rearEngineForward.motorSpeed);
  // Front torque is the engine's torque scaled by the front drive value: 50 x 1 here, against 50 x
  // 0 at level 1 and 150 x 1 with every slot at 11.
  EXPECT_FLOAT_EQ(car->frontEngineForward.maxMotorTorque, 50);
  EXPECT_FLOAT_EQ(car->rearWheelCircumference, 0.4f * 2 * 3.1415927f);
}

// Pedal and park state held for one second of fixed steps; ratio scales the burn rate, and start
// and expected are amounts of fuel.
struct FuelCase {
  const char* name;
  bool park, go, stop;
  float ratio, start, expected;  // after one second
};

// A vehicle that is not parked burns 0.01 per second, or 0.04 with a pedal down, times the ratio:
// 0.04 x 0.5 leaves 0.98. The first throttle from parked loses one step of 0.02 s, so it pays for
// 0.98 s. A tank of 0.01 stops at 0 and does not reach -0.03.
TEST_F(VehicleTest, FuelBurnsByPedalsAndNeverGoesBelowEmpty) {
  const FuelCase cases[] = {
      {"parked", true, false, false, 1, 1, 1},
      {"idle after moving", false, false, false, 1, 1, 0.99f},
      {"throttle", false, true, false, 1, 1, 0.96f},
      // The fuel step runs before the pedals clear the parked state.
      {"first throttle from parked", true, true, false, 1, 1, 1 - 0.04f * 0.98f},
      {"brake", false, false, true, 1, 1, 0.96f},
      {"throttle, economical", false, true, false, 0.5f, 1, 0.98f},
      {"nearly empty", false, true, false, 1, 0.01f, 0},
  };
  for (const FuelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    RustyScript* car = Spawn({0, 20, 0});
    // Written after the spawn, because a fresh vehicle starts parked and most cases need it
    // released.
    car->park = c.park;
    car->go = c.go;
    car->stop = c.stop;
    car->fuelConsumptionRatio = c.ratio;
    car->remainingFuel = c.start;
    // Rounded, because a plain cast would drop a whole step if the quotient came out slightly
    // below an integer.
    const int steps = static_cast<int>(std::lround(1.0f / Time::fixedDeltaTime()));
    // The vehicle's step is called directly instead of through Frames, so the pedals and the fuel
    // are exercised without simulating a fall.
    for (int i = 0; i < steps; ++i) car->FixedUpdate();
    EXPECT_NEAR(car->remainingFuel, c.expected, 1e-5f);
    EXPECT_EQ(car->outOfFuel(), c.expected <= 0);
  }
}

// Parking is a state of its own: it holds the wheels from the spawn until a pedal clears it, and
// letting go of the pedals does not bring it back.
TEST_F(VehicleTest, ParkedWheelsAreHeldUntilThePedalsAreFirstUsed) {
  Ground(-0.7f);
  RustyScript* car = Spawn();
  // Gives the vehicle time to settle, since the ground contact checked next comes from the physics
  // steps.
  Frames(30);
  ASSERT_TRUE(car->vehicleOnGround);
  EXPECT_TRUE(car->park);
  // A wheel is held by running its motor at speed 0; the torque limit then sets how strongly it
  // resists turning. The rear wheel gets 10000 and the front one 50.
  EXPECT_TRUE(car->rearAxel->useMotor());
  EXPECT_FLOAT_EQ(car->rearAxel->motor().motorSpeed, 0);
  EXPECT_FLOAT_EQ(car->rearAxel->motor().maxMotorTorque, 10000);
  EXPECT_FLOAT_EQ(car->frontAxel->motor().maxMotorTorque, 50);

  car->go = true;
  Frames(5);
  EXPECT_FALSE(car->park);
  // -1500 is the forward speed at engine level 1, so the motor has switched from holding to
  // driving.
  EXPECT_FLOAT_EQ(car->rearAxel->motor().motorSpeed, -1500);
  car->go = false;
  Frames(2);
  // Released after moving: free wheels, never held again.
  EXPECT_FALSE(car->rearAxel->useMotor());
  EXPECT_FALSE(car->frontAxel->useMotor());
}

// The chassis motion and lean set just before one drive step with the brake pedal down. When
// braking is false the same pedal is expected to drive backwards.
struct BrakeCase {
  const char* name;
  bool go;
  float velocityX, rotation;
  bool braking;
  float smokeLifetime;
};

// The pedal brakes only above 1 unit per second of forward travel; exactly 1 already reverses, and
// the brake wins over the throttle. At -100 degrees a velocity of 3 to the right is 3 x cos(100) =
// -0.52 along the chassis, so that case reverses although the world velocity points forward.
TEST_F(VehicleTest, BrakePedalBrakesWhileRollingForwardElseReverses) {
  const BrakeCase cases[] = {
      {"rolling forward", false, 3, 0, true, 0.7f},
      {"rolling forward with throttle too", true, 3, 0, true, 0.3f},
      {"at 1 unit per second", false, 1, 0, false, 0.3f},
      {"rolling backwards", false, -2, 0, false, 0.3f},
      {"nose down past vertical", false, 3, -100, false, 0.3f},
  };
  for (const BrakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    Ground(-0.7f);
    RustyScript* car = Spawn();
    // Front drive goes to its top so that the front motor takes part in reversing; at level 1 its
    // torque would be 0.
    car->SetUpgradeLevels(1, 1, 1, 11);
    Frames(30);
    ASSERT_TRUE(car->vehicleOnGround);
    // Contacts are those of the last step, so the pose can be set just before the drive step.
    car->vehicleRigidBody->setVelocity({c.velocityX, 0});
    // The lean is set after settling, so the wheels still count as touching the ground even at
    // -100 degrees.
    car->vehicleRigidBody->setRotation(c.rotation);
    car->go = c.go;
    car->stop = true;
    // One direct call with no physics step before it, so the velocity and lean just set are
    // exactly what the drive step reads.
    car->FixedUpdate();
    EXPECT_TRUE(car->rearAxel->useMotor());
    EXPECT_TRUE(car->frontAxel->useMotor());
    if (c.braking) {
      EXPECT_FLOAT_EQ(car->rearAxel->motor().motorSpeed, 0);
      EXPECT_FLOAT_EQ(car->rearAxel->motor().maxMotorTorque, 10000);
      EXPECT_FLOAT_EQ(car->frontAxel->motor().motorSpeed, 0);
      EXPECT_FLOAT_EQ(car->frontAxel->motor().maxMotorTorque, 50);
    } else {
      // Both wheels have the same radius here, so the front motor reverses at the rear motor's
      // speed.
      EXPECT_FLOAT_EQ(car->rearAxel->motor().motorSpeed, 1500);
      EXPECT_FLOAT_EQ(car->frontAxel->motor().motorSpeed, 1500);
    }
    // Braking and reversing both count as using a pedal, so either ends the parked state.
    EXPECT_FALSE(car->park);
  }
}

struct AirCase {
  const char* name;
  bool go, stop, inverted;
  int direction;  // +1 counterclockwise, -1 clockwise, 0 none
};

// Off the ground the throttle lifts the nose and the brake lowers it; together they cancel, and
// inverted tilt swaps the two directions.
TEST_F(VehicleTest, PedalsRotateTheVehicleInTheAir) {
  const AirCase cases[] = {
      {"throttle", true, false, false, +1},
      {"brake", false, true, false, -1},
      {"both", true, true, false, 0},
      {"throttle, inverted tilt", true, false, true, -1},
      {"brake, inverted tilt", false, true, true, +1},
  };
  // Spinning the wheels up turns the chassis a little by itself, so each
  // case is compared with the same vehicle without airborne torque.
  auto turn = [](RustyScript* car, const AirCase& c) {
    // Must come before SetUpgradeLevels, which gives the airborne torque its sign. At level 1 that
    // torque is the configured minimum, 6 or 0.
    car->invertedTilt = c.inverted;
    car->SetUpgradeLevels(1, 1, 1, 1);
    car->vehicleRigidBody->setVelocity({3, 0});  // forward and in the air: the brake still turns it
    car->go = c.go;
    car->stop = c.stop;
    return car;
  };
  for (const AirCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    // The two vehicles start 30 units apart with the same speed, so they fall alike without
    // touching each other.
    RustyScript* with = turn(Spawn({0, 50, 0}, 0.4f, {{"minAngularForceInAir", 6}}), c);
    RustyScript* without = turn(Spawn({0, 80, 0}, 0.4f, {{"minAngularForceInAir", 0}}), c);
    Frames(30);
    EXPECT_FALSE(with->vehicleOnGround);
    // Turning caused by the wheels happens to both vehicles and drops out of the difference,
    // leaving the effect of the airborne torque.
    float turned = with->vehicleRigidBody->rotation() - without->vehicleRigidBody->rotation();
    // Multiplying by the expected direction makes one bound serve both ways: a turn of -20 with
    // direction -1 counts as +20. For both pedals a remainder below one degree is accepted.
    if (c.direction == 0) EXPECT_LT(std::fabs(turned), 1.0f);
    else EXPECT_GT(turned * static_cast<float>(c.direction), 15.0f);
  }
}

// One state of the rear wheel and of the ground under it; the two speeds decide whether the wheel
// slips.
struct SprayCase {
  const char* name;
  int groundLayer;
  bool onGround;
  float angularVelocity;  // rear wheel, degrees per second
  float speed;            // rear wheel, units per second
  bool emitting;
};

// Spray needs three things at once: contact, a terrain layer, and a wheel whose rim moves faster
// than the wheel travels. The cases take away one of them at a time.
TEST_F(VehicleTest, SprayRunsOnlyWhileTheRearWheelSpinsOnTerrain) {
  const float circumference = 0.4f * 2 * 3.1415927f;
  // Two turns per second on a circumference of 2.513, taken 1.1 times, make about 5.53 units per
  // second. The cases 0.5 below and 0.1 above that sit on either side of the switch.
  const float rolling = circumference * 1.1f * 720 / 360;  // speed that matches 720 deg/s
  const SprayCase cases[] = {
      {"spinning on terrain", 10, true, -720, 0, true},
      {"spinning a little faster than it travels", 10, true, -720, rolling - 0.5f, true},
      {"rolling on terrain", 10, true, -720, rolling + 0.1f, false},
      {"spinning on a non-terrain layer", 0, true, -720, 0, false},
      {"spinning in the air", 10, false, -720, 0, false},
  };
  for (const SprayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    // In the airborne case the ground is still there but so far down that 20 frames of falling do
    // not reach it.
    Ground(c.onGround ? -0.7f : -30.0f, c.groundLayer);
    RustyScript* car = Spawn();
    ParticleSystem* spray = car->sprayParticles;
    ASSERT_NE(spray, nullptr);
    EXPECT_FALSE(car->smokeParticlesEnabled);  // a single particle system: no smoke control
    car->SetUpgradeLevels(1, 1, 1, 1);
    Frames(20);
    Rigidbody2D* rear = car->rearWheelBody;
    // Set after the last physics step and read by the direct FixedUpdate call, so neither friction
    // nor the held wheel motor can change the speeds first.
    rear->setAngularVelocity(c.angularVelocity);
    rear->setVelocity({c.speed, 0});
    car->FixedUpdate();
    EXPECT_EQ(spray->emissionEnabled, c.emitting);
    if (c.emitting) {
      // The slip is rim speed less travel speed, and it drives both amounts: a standing wheel
      // slips by 5.53 and emits about 44 particles per second, a slip of 0.5 emits 4.
      float spin = std::fabs(circumference * 1.1f * c.angularVelocity / 360) - c.speed;
      EXPECT_NEAR(spray->rateOverTime.min, spin * 8, 1e-3f);
      EXPECT_NEAR(spray->rateOverTime.max, spin * 8, 1e-3f);
      EXPECT_NEAR(spray->startSpeed.constant(), spin, 1e-4f);
    }
  }
}

// While the driver is seated, collisions between layers 8 and 9 are ignored. Releasing him must
// also undo that global setting, or he would fall through the vehicle.
TEST_F(VehicleTest, ReleasingTheDriverFreesTheSeatAndRestoresCollisions) {
  RustyScript* car = Spawn();
  EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(8, 9));
  car->ReleaseCharacter();
  EXPECT_TRUE(car->driverDown);
  // The joint is switched off and stays on the vehicle, so it can still be asked for its state.
  EXPECT_FALSE(car->characterJoints[0]->enabled());
  EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(8, 9));
}

TEST_F(VehicleTest, HeadlightsSkipEmptyEntries) {
  RustyScript* car = Spawn();
  ASSERT_EQ(car->vehicleLights.size(), 2u);
  GameObject* lamp = car->vehicleLights[0];
  // Switching has to get through the whole list without failing on an entry that holds no object.
  car->EnableHeadlights(true);
  EXPECT_TRUE(lamp->activeSelf());
  car->EnableHeadlights(false);
  EXPECT_FALSE(lamp->activeSelf());
}

// The centre is kept in the chassis' local space and carried into the world on request, so it
// follows both its position and its turn.
TEST_F(VehicleTest, ChassisCentreFollowsTheChassis) {
  RustyScript* car = Spawn({5, 1, 0});
  // Outline x -0.6..0.6, y 0.1..0.5 about the chassis origin.
  EXPECT_NEAR(car->chassisLocalCenter.x, 0, 1e-5f);
  // The middle of the outline's extent: (0.1 + 0.5) / 2 = 0.3 up and (-0.6 + 0.6) / 2 = 0 across.
  EXPECT_NEAR(car->chassisLocalCenter.y, 0.3f, 1e-5f);
  EXPECT_NEAR(car->chassisCenter().x, 5, 1e-4f);
  EXPECT_NEAR(car->chassisCenter().y, 1.3f, 1e-4f);
  // A quarter turn counterclockwise takes the offset (0, 0.3) to (-0.3, 0), so the centre moves
  // from (5, 1.3) to (4.7, 1).
  car->chassis->transform().setEulerAngles({0, 0, 90});
  EXPECT_NEAR(car->chassisCenter().x, 4.7f, 1e-4f);
  EXPECT_NEAR(car->chassisCenter().y, 1, 1e-4f);
  EXPECT_EQ(car->player(), car->chassis.get());
}

}  // namespace
}  // namespace cragway::test
