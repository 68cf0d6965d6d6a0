// The level's obstacles as bodies meet them: the rope bridge's planks and
// hinges, the platform that gives way, the slalom flag that snaps off, and
// the breakable props with their debris and sounds. Bodies on the "kart"
// layer stand in for the vehicle; the shipped templates are used as levels
// place them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics2d/SpringJoint2D.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "level/LevelManager.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/DestroyAfter.h"
#include "world/AlpineSkiingFlag.h"
#include "world/BridgeScript.h"
#include "world/CollapsingPlatform.h"
#include "world/CowScript.h"
#include "world/CrushableBgObject.h"
#include "world/ExplodeOnTouch.h"
#include "world/PumpkinSmash.h"
#include "world/WaterScript.h"

namespace cragway::test {
namespace {

using namespace engine;

// Drives the level's obstacles through a simulated world and checks what is left afterwards. SetUp
// builds a camera, a sound source and an inactive level manager; a test then builds or places an
// obstacle, usually shoots box bodies at it, and steps frames. Results come from the obstacle's
// own state, from effect objects still in the world and from the plays counted on the shared sound
// source. Obstacles can be destroyed in mid-test, so a Ref taken beforehand tells whether they
// still exist. Tests that loop over cases reset the runtime and run SetUp again so that counts
// start from zero.
class ObstaclesTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    GameObject* cam = GameObject::Create("Camera");
    cam->transform().setPosition({0, 0, -10});
    cam->AddComponent<Camera>()->orthographicSize = 8;
    // The level's sound source: a level manager that is never set up (its
    // object stays inactive) still plays clips.
    sfx = GameObject::Create("Sfx")->AddComponent<AudioSource>();
    GameObject* levelObject = GameObject::Create("LevelManager");
    levelObject->SetActive(false);
    level = levelObject->AddComponent<LevelManager>();
    level->sfxAudioSource = sfx;
    // 22050 * 20 mono samples at 22050 Hz last 20 seconds, longer than any case here runs, so a
    // count of plays at the end still includes the first one.
    clip = AudioClip::Create("thud", std::vector<float>(22050 * 20, 0.1f), 1, 22050);  // long: its plays stay counted
  }
  // A box body; on the vehicle's layer unless told otherwise.
  static Rigidbody2D* Box(Vec2 at, Vec2 size, float mass, Vec2 velocity = {}, int layer = 8) {
    // Mass and velocity are fixed by hand and gravity is off, so a box flies straight at the given
    // speed and the energy it brings to a knock is known.
    GameObject* b = GameObject::Create("box");
    b->setLayer(layer);
    b->transform().setPosition({at.x, at.y, 0});
    auto* rb = b->AddComponent<Rigidbody2D>();
    b->AddComponent<BoxCollider2D>()->setSize(size);
    rb->setUseAutoMass(false);
    rb->setMass(mass);
    rb->setVelocity(velocity);
    rb->setGravityScale(0);
    return rb;
  }
  // An instance of a shipped template, as the level tool places it.
  static GameObject* Place(const std::string& name, Vec3 at) {
    const Prefab* p = Prefab::Load(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? Instantiate(*p, at, Quat::Euler(0, 0, 0)) : nullptr;
  }
  // Matches part of the name, so a spawned effect counts even if its instance name has extra text
  // around the template's. It finds effects through their DestroyAfter component, so one that has
  // already expired is no longer counted.
  static int Count(const std::string& name) {
    int n = 0;
    for (DestroyAfter* d : GameObject::FindObjectsOfType<DestroyAfter>())
      if (d->gameObject().name().find(name) != std::string::npos) ++n;
    return n;
  }
  // Turns seconds into frames at 60 per second. Rounding matters because 0.3f * 60 is not exactly
  // 18 in binary, and truncation could lose a frame.
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 60))); }

  AudioSource* sfx = nullptr;
  LevelManager* level = nullptr;
  std::shared_ptr<AudioClip> clip;
};

// ---- rope bridge ----

TEST_F(ObstaclesTest, BridgeOfFiveUnitsHasSevenPlanksHungOnePlankHeightBelowItsEnds) {
  // The collider is 1 x 1 in local space and the scale makes the plank 0.8 x 0.2 units. Local
  // anchors of 0.5 therefore lie on its edges, and one plank height is 0.2.
  Prefab::Register("TestPlank", nlohmann::json::parse(R"({"name": "TestPlank", "scale": [0.8, 0.2, 1],
      "components": [{"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [1, 1]}]})"));
  GameObject* g = GameObject::Create("Bridge");
  // The object stays inactive until the template and material are set, because activation is what
  // builds the planks. The checks after SetActive(true) run without a frame in between.
  g->SetActive(false);
  g->transform().setPosition({10, 3, 0});
  auto* bridge = g->AddComponent<BridgeScript>();
  bridge->segmentPrefab.name = "TestPlank";
  bridge->segmentMaterial = std::make_shared<PhysicsMaterial2D>("Plank", 0.7f, 0);
  g->SetActive(true);

  // Six planks of 0.8 would cover only 4.8 of the 5 units; seven cover 5.6, so neighbours overlap
  // a little at a spacing of 5 / 7.
  ASSERT_EQ(bridge->segments().size(), 7u);
  ASSERT_EQ(g->childCount(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    GameObject& plank = g->child(i);
    EXPECT_EQ(plank.name(), "Segment " + std::to_string(i + 1));
    // Planks start at x = 10, 10.714, 10.429 + 1 and so on up to 14.286, one spacing short of the
    // far end at 15.
    EXPECT_NEAR(plank.transform().position().x, 10 + 5.0f / 7 * static_cast<float>(i), 1e-4f);
    auto* body = plank.GetComponent<Rigidbody2D>();
    EXPECT_FLOAT_EQ(body->mass(), 0.04f);
    EXPECT_FLOAT_EQ(body->drag(), 3);
    EXPECT_FLOAT_EQ(body->angularDrag(), 3);
    EXPECT_EQ(body->collisionDetectionMode(), CollisionDetectionMode2D::Continuous);
    EXPECT_EQ(plank.GetComponent<BoxCollider2D>()->sharedMaterial(), bridge->segmentMaterial);
    auto hinges = plank.GetComponents<HingeJoint2D>();
    // Every plank hangs from what lies to its left, so the last one needs a second hinge to tie
    // the chain to the far end.
    ASSERT_EQ(hinges.size(), i == 6 ? 2u : 1u);
    // With automatic anchors on, the joint could replace the connected anchors checked below with
    // ones worked out from the current poses.
    EXPECT_FALSE(hinges[0]->autoConfigureConnectedAnchor());
    EXPECT_EQ(hinges[0]->anchor(), (Vec2{-0.5f, -0.5f}));
    if (i == 0) {
      // A hinge without a connected body is fixed to the world, so its connected anchor is a world
      // point: the bridge's origin (10, 3) lowered by 0.2.
      EXPECT_EQ(hinges[0]->connectedBody(), nullptr);
      EXPECT_NEAR(hinges[0]->connectedAnchor().x, 10, 1e-5f);
      EXPECT_NEAR(hinges[0]->connectedAnchor().y, 3 - 0.2f, 1e-5f);
    } else {
      EXPECT_EQ(hinges[0]->connectedBody(), g->child(i - 1).GetComponent<Rigidbody2D>());
      // In the left neighbour's local space this is its lower right corner, which meets this
      // plank's lower left corner.
      EXPECT_EQ(hinges[0]->connectedAnchor(), (Vec2{0.5f, -0.5f}));
    }
  }
  auto* last = g->child(6).GetComponents<HingeJoint2D>()[1];
  EXPECT_EQ(last->connectedBody(), nullptr);
  EXPECT_EQ(last->anchor(), (Vec2{0.5f, -0.5f}));
  EXPECT_NEAR(last->connectedAnchor().x, 15, 1e-5f);
  EXPECT_NEAR(last->connectedAnchor().y, 2.8f, 1e-5f);

  // Under its own weight it hangs between the two points, lowest in the middle.
  Seconds(3);
  // Index 3 is the middle of planks 0 to 6. Its height must end between 1.3 and 2.8: it has to
  // sag, but the chain must not stretch or tear apart.
  const float middle = g->child(3).transform().position().y;
  EXPECT_LT(middle, 2.8f);
  EXPECT_GT(middle, 2.8f - 1.5f);
  EXPECT_LT(middle, g->child(0).transform().position().y);
  EXPECT_LT(middle, g->child(6).transform().position().y);
}

// An unknown template name must leave the segment list empty. The frames afterwards run the
// bridge's per-frame work, if it has any, on that empty list.
TEST_F(ObstaclesTest, BridgeWithoutAPlankTemplateBuildsNothing) {
  GameObject* g = GameObject::Create("Bridge");
  g->SetActive(false);
  auto* bridge = g->AddComponent<BridgeScript>();
  bridge->segmentPrefab.name = "NoSuchPlank";
  g->SetActive(true);
  EXPECT_TRUE(bridge->segments().empty());
  Frames(3);
}

// ---- collapsing platform ----

struct TouchCase {
  const char* name;
  bool trigger;   // the platform's collider is a trigger
  // Solid platforms are expected to get a drag of 5 and trigger ones 0.01, so the collider's kind
  // decides how the fall is damped.
  float drag;     // of the body it gets
  bool onScreen;  // when its time is up
};

TEST_F(ObstaclesTest, PlatformFallsWhenTheVehicleTouchesItAndVanishesAfterItsWait) {
  const TouchCase cases[] = {{"solid, on screen", false, 5, true},
                             {"trigger, on screen", true, 0.01f, true},
                             {"solid, off screen", false, 5, false}};
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework calls SetUp once per test, not per row, so the world is cleared and rebuilt by
    // hand. Without this, effects and sounds of the previous row would be counted again.
    Runtime::Reset();
    SetUp();
    GameObject* p = GameObject::Create("Platform");
    p->setLayer(10);
    p->SetActive(false);
    p->AddComponent<BoxCollider2D>()->setSize({3, 0.4f});
    p->GetComponent<BoxCollider2D>()->setIsTrigger(c.trigger);
    GameObject* slab = GameObject::CreateChild(*p, "Slab");
    slab->AddComponent<MeshRenderer>();
    slab->AddComponent<MeshFilter>()->setMesh(WaterScript::BuildMesh({-1.5f, -0.4f, 3, 0.4f}, 1));
    auto* platform = p->AddComponent<CollapsingPlatform>();
    platform->levelManager = level;
    platform->audioClip = clip;
    platform->platformDetachFX.name = "Effects/PlatformDetach";
    platform->platformDestroyFX.name = "Effects/PlatformDestroy";
    p->SetActive(true);
    // The platform destroys itself later; the Ref turns false then, while the raw pointer would be
    // left dangling.
    Ref<CollapsingPlatform> alive(platform);
    // The test never assigns this field, so the component must have found the renderer on its
    // child when it was activated.
    EXPECT_EQ(platform->platform.get(), slab->GetComponent<Renderer>());

    // A body that is not the vehicle leaves it alone.
    Box({0, 1}, {0.5f, 0.5f}, 1, {0, -4}, 0);
    // The box's lower edge starts at 0.75 and the platform's top is at 0.2, so at 4 units per
    // second they meet after about 0.14 s, well inside this wait.
    Seconds(0.5f);
    EXPECT_FALSE(platform->falling());

    // Placed at x = 1 so that it does not overlap the first box, which may still rest on the
    // platform around x = 0.
    Rigidbody2D* car = Box({1, 1}, {0.5f, 0.5f}, 1, {0, -4});
    // Contact comes after about 8 frames, so 12 are enough to see the fall begin while most of the
    // wait is still to come.
    Frames(12);
    ASSERT_TRUE(platform->falling());
    EXPECT_FLOAT_EQ(platform->rb->drag(), c.drag);
    if (c.trigger) EXPECT_FLOAT_EQ(platform->rb->mass(), 0.01f);
    EXPECT_EQ(Count("PlatformDetach"), 1);
    EXPECT_EQ(sfx->oneShotCount(), 1);
    // It is falling; touching it again does nothing more.
    car->transform().setPosition({-1.2f, p->transform().position().y + 0.6f, 0});
    car->setVelocity({0, -4});
    Seconds(0.5f);
    EXPECT_LT(p->transform().position().y, -0.01f);
    EXPECT_EQ(Count("PlatformDetach"), 1);
    EXPECT_EQ(sfx->oneShotCount(), 1);
    // Moved far outside the camera's view before the wait ends. The platform must still be
    // removed, but without the destroy effect or its sound.
    if (!c.onScreen) p->transform().setPosition({200, 0, 0});
    // By the end of this wait 60 frames have passed since the vehicle's box appeared, about 51 of
    // them since the touch, which is just under a second. The next 24 frames take it past the
    // limit.
    Seconds(0.3f);
    EXPECT_TRUE(alive) << "still there before its wait is over";
    Seconds(0.4f);
    EXPECT_FALSE(alive) << "gone a second after the touch";
    EXPECT_EQ(Count("PlatformDestroy"), c.onScreen ? 1 : 0);
    // On screen there are two plays, one for coming loose and one for vanishing; off screen only
    // the first.
    EXPECT_EQ(sfx->oneShotCount(), c.onScreen ? 2 : 1);
  }
}

// ---- slalom flag ----

TEST_F(ObstaclesTest, FlagHitOnceSnapsOffOnceWithOneSoundAndIsRemovedOffScreen) {
  GameObject* flag = Place("Obstacles/SlalomFlagRed", {0, -1, 0.2f});
  ASSERT_NE(flag, nullptr);
  auto* pole = flag->GetComponentInChildren<AlpineSkiingFlag>();
  ASSERT_NE(pole, nullptr);
  pole->levelManager = level;
  EXPECT_TRUE(pole->sfx) << "the template's sound";
  pole->sfx = clip;
  ASSERT_EQ(pole->flagSegments.size(), 3u) << "the pole and its two cloth pieces";
  Seconds(1);
  // Seen: the cloth hangs under physics; the flag stands on its unbroken foot.
  EXPECT_TRUE(pole->updating());
  // Physics must be moving the cloth before the hit, or the later checks would not show a change
  // from hanging to thrown.
  for (auto& s : pole->flagSegments) EXPECT_FALSE(s->isKinematic());
  EXPECT_FALSE(pole->flagIsLoose);
  EXPECT_NEAR(pole->GetComponent<Rigidbody2D>()->rotation(), 0, 3);

  // The box's front edge starts 2.7 units left of the pole and covers that in about 0.34 s, so the
  // hit falls within the half second that follows.
  Box({-3, -0.6f}, {0.6f, 0.6f}, 1, {8, 0});
  Seconds(0.5f);
  EXPECT_TRUE(pole->flagIsLoose);
  // A joint that breaks is removed from its object, which is why the hinge is looked up afresh.
  // The spring is switched off instead and can still be fetched.
  EXPECT_EQ(pole->GetComponent<HingeJoint2D>(), nullptr) << "the foot's joint broke";
  EXPECT_FALSE(pole->GetComponent<SpringJoint2D>()->enabled());
  // The hit must replace the default force of (3, 7): its upward part has to lie between 10 and
  // 20, and its sideways part follows the box's direction.
  EXPECT_GE(pole->flagReleaseForce.y, 10);
  EXPECT_LE(pole->flagReleaseForce.y, 20);
  EXPECT_GT(pole->flagReleaseForce.x, 0) << "thrown the way it was hit";
  // As triggers the loose pieces no longer push against other bodies.
  for (auto& s : pole->flagSegments) EXPECT_TRUE(s->gameObject().GetComponent<BoxCollider2D>()->isTrigger());
  EXPECT_EQ(Count("FlagDetach"), 1);
  EXPECT_EQ(sfx->oneShotCount(), 1);
  // Loose, the pieces drift along z while the parent keeps its x and y.
  const float z = flag->transform().position().z;
  Frames(10);
  EXPECT_NE(flag->transform().position().z, z);
  // The parent's x stays at 0 although the release force points to the right, so that force must
  // act on the pieces and not on the parent.
  EXPECT_FLOAT_EQ(flag->transform().position().x, 0);
  // A second knock does nothing more.
  Box({-3, -0.2f}, {0.6f, 0.6f}, 1, {8, 0});
  Seconds(0.5f);
  EXPECT_EQ(Count("FlagDetach"), 1);
  EXPECT_EQ(sfx->oneShotCount(), 1);

  // Once the flag is out of sight it is removed with its parent.
  Ref<GameObject> parent(flag);
  // The camera is moved instead of the flag, so nothing but visibility can cause the removal.
  GameObject::FindObjectOfType<Camera>()->transform().setPosition({500, 0, -10});
  Frames(3);
  EXPECT_FALSE(parent);
}

TEST_F(ObstaclesTest, FlagBrokenWithoutAHitFliesWithTheDefaultForceAndRestsOffScreen) {
  // At x = 300 this flag is far outside the camera's view from the start, so it serves as the
  // untouched counterpart of the one that breaks.
  GameObject* far = Place("Obstacles/SlalomFlagBlue", {300, 0, 0});
  auto* resting = far->GetComponentInChildren<AlpineSkiingFlag>();
  GameObject* flag = Place("Obstacles/SlalomFlagBlue", {0, -1, 0});
  auto* pole = flag->GetComponentInChildren<AlpineSkiingFlag>();
  pole->GetComponent<HingeJoint2D>()->setBreakForce(1e-4f);  // its own weight breaks it
  Seconds(0.5f);
  EXPECT_TRUE(pole->flagIsLoose);
  // No body touched the pole, so the release force keeps its default value instead of one derived
  // from a hit.
  EXPECT_EQ(pole->flagReleaseForce, (Vec2{3, 7}));
  EXPECT_EQ(Count("FlagDetach"), 1);
  // Never seen: the cloth rests and the flag does no work.
  EXPECT_FALSE(resting->updating());
  for (auto& s : resting->flagSegments) EXPECT_TRUE(s->isKinematic());
  EXPECT_FALSE(resting->flagIsLoose);
}

// ---- breakable props ----

struct KnockCase {
  const char* name;
  // With a box of mass 1 the weights are 17.3 squared = 299.3, 7.5 squared = 56.25 and 6 squared =
  // 36. The outcomes put the limit for a light knock between 36 and 56.
  float speed;   // its square is what the pumpkin weighs
  int knocks;
  int breaksOn;  // the knock that smashes it; 0: none does
  bool onScreen;
};

TEST_F(ObstaclesTest, PumpkinSmashesOnAHardKnockOrOnTheSecondLightOneAndOnlyOnScreen) {
  const KnockCase cases[] = {{"one hard knock (e 300)", 17.3f, 1, 1, true},
                             {"light knocks (e 56)", 7.5f, 3, 2, true},
                             {"soft knocks (e 36)", 6, 3, 0, true},
                             {"hard knock off screen", 17.3f, 2, 0, false}};
  for (const KnockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    SetUp();
    const float x = c.onScreen ? 0 : 300;
    GameObject* prop = Place("Props/Pumpkin", {x, -1, 0});
    auto* pumpkin = prop->GetComponent<PumpkinSmash>();
    pumpkin->levelManager = level;
  EXPECT_TRUE(pumpkin->sfx) << "the template's sound";
  pumpkin->sfx = clip;  // long: its play stays counted
    EXPECT_TRUE(pumpkin->sfx) << "the template's sound";
    pumpkin->sfx = clip;  // long: its play stays counted
    Ref<PumpkinSmash> alive(pumpkin);
    Rigidbody2D* body = prop->GetComponent<Rigidbody2D>();
    // Without gravity the pumpkin stays at the height the boxes are aimed at.
    body->setGravityScale(0);
    Frames(2);
    EXPECT_EQ(body->isKinematic(), !c.onScreen) << "rests until seen";
    for (int k = 1; k <= c.knocks; ++k) {
      // After the smash the body no longer exists, so it may be touched only while the Ref holds.
      // Resetting its place and motion gives every knock the same impact speed.
      if (alive) {
        body->setPosition({x, -1});
        body->setVelocity({});
        body->setAngularVelocity(0);
      }
      Rigidbody2D* box = Box({x - 1.5f, -0.66f}, {0.5f, 0.5f}, 1, {c.speed, 0});
      // Even the slowest box, at 6 units per second, travels 2 units in 20 frames, more than the
      // 1.25 from its front edge to the pumpkin's centre.
      Frames(20);
      // Each knock uses a fresh box; a leftover one could touch the pumpkin again and count as
      // another knock. The two frames let the removal take effect.
      Object::Destroy(&box->gameObject());
      Frames(2);
      // For the light knocks this expects a live pumpkin after knock 1 and none after 2 and 3. The
      // third box flies through an empty place and must not add debris.
      EXPECT_EQ(static_cast<bool>(alive), c.breaksOn == 0 || k < c.breaksOn) << "after knock " << k;
    }
    EXPECT_EQ(Count("PumpkinDebris"), c.breaksOn ? 1 : 0);
    EXPECT_EQ(sfx->oneShotCount(), c.breaksOn ? 1 : 0);
  }
}

TEST_F(ObstaclesTest, CowTakesSevenBumpsAndIsReplacedOnTheEighth) {
  GameObject* prop = Place("Props/Cow", {0, -1, 0});
  auto* cow = prop->GetComponent<CowScript>();
  cow->levelManager = level;
  EXPECT_TRUE(cow->sfx) << "the template's sound";
  cow->sfx = clip;  // long: its play stays counted
  Ref<CowScript> alive(cow);
  Rigidbody2D* body = prop->GetComponent<Rigidbody2D>();
  body->setGravityScale(0);
  Frames(2);
  for (int k = 1; k <= 8; ++k) {
    if (alive) {
      body->setPosition({0, -1});
      body->setVelocity({});
      body->setAngularVelocity(0);
      // The bumps land above the cow's origin and can tip it, so its rotation is reset too, to
      // make the eight bumps alike.
      body->setRotation(0);
    }
    Rigidbody2D* box = Box({-1.6f, -0.4f}, {0.5f, 0.5f}, 1, {3, 0});
    // At 3 units per second the box moves 1.25 units in 25 frames, which brings its front edge
    // from -1.35 to -0.1.
    Frames(25);
    Object::Destroy(&box->gameObject());
    Frames(2);
    EXPECT_EQ(static_cast<bool>(alive), k < 8) << "after bump " << k;
  }
  EXPECT_EQ(Count("CowDebris"), 1);
  EXPECT_EQ(sfx->oneShotCount(), 1);
}

TEST_F(ObstaclesTest, BarrelBurstsOnceWhenTheVehicleEntersAndIgnoresOtherBodies) {
  GameObject* prop = Place("Props/Barrel", {0, -1, 0});
  auto* barrel = prop->GetComponent<ExplodeOnTouch>();
  barrel->levelManager = level;
  EXPECT_TRUE(barrel->sfx) << "the template's sound";
  barrel->sfx = clip;
  Ref<GameObject> alive(prop);
  Box({-2, -0.6f}, {0.4f, 0.4f}, 1, {6, 0}, 0);  // not the vehicle: passes through
  // Unhindered, the box ends at x = 4, beyond the barrel, so it cannot disturb the two that
  // follow.
  Seconds(1);
  EXPECT_TRUE(alive);
  // Two of the vehicle's parts enter at once: one burst.
  Box({-2, -0.8f}, {0.3f, 0.3f}, 1, {6, 0});
  // Same start and speed as the box above but 0.5 higher. At 0.3 tall they do not touch each
  // other, and they reach the barrel together.
  Box({-2, -0.3f}, {0.3f, 0.3f}, 1, {6, 0});
  Seconds(1);
  EXPECT_FALSE(alive);
  EXPECT_EQ(Count("BarrelDebris"), 1);
  EXPECT_EQ(sfx->oneShotCount(), 1);
}

TEST_F(ObstaclesTest, SnowmanIsCrushedByAFastBodyOrASecondSlowerOneAndThrowsItBack) {
  struct Case {
    const char* name;
    float speed;
    int passes;
    // The pass on which the snowman breaks. In the slow case the first pass leaves it standing,
    // the second crushes it and the third meets nothing.
    int crushedOn;  // 0: never
  };
  const Case cases[] = {{"fast (e 81)", 9, 1, 1}, {"slow (e 25)", 5, 3, 2}, {"creeping (e 4)", 2, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    SetUp();
    GameObject* prop = Place("Props/Snowman", {0, -1, 0.5f});
    auto* snowman = prop->GetComponent<CrushableBgObject>();
    snowman->levelManager = level;
  EXPECT_TRUE(snowman->sfx) << "the template's sound";
  snowman->sfx = clip;  // long: its play stays counted
    EXPECT_TRUE(snowman->sfx) << "the template's sound";
    snowman->sfx = clip;  // long: its play stays counted
    Ref<GameObject> alive(prop);
    for (int k = 1; k <= c.passes; ++k) {
      // Any body crushes it, not only the vehicle's.
      Rigidbody2D* box = Box({-2.5f, -0.4f}, {0.4f, 0.4f}, 1, {c.speed, 0}, 0);
      Frames(40);
      const bool crushedNow = c.crushedOn == k;
      // Nothing else slows the box, as its gravity is off, so a fast one dropping below 8.7 from 9
      // shows the push. It is read before the box is destroyed.
      if (crushedNow) EXPECT_LT(box->velocity().x, c.speed - 0.3f) << "pushed back the way it came";
      Object::Destroy(&box->gameObject());
      Frames(2);
      EXPECT_EQ(static_cast<bool>(alive), c.crushedOn == 0 || k < c.crushedOn) << "after pass " << k;
    }
    // Passes after the crush must not add debris or sound, so one of each is the most a case may
    // produce.
    EXPECT_EQ(Count("SnowmanDebris"), c.crushedOn ? 1 : 0);
    EXPECT_EQ(sfx->oneShotCount(), c.crushedOn ? 1 : 0);
  }
}

}  // namespace
}  // namespace cragway::test
