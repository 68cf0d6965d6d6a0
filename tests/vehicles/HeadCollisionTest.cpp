// The crash detector on the driver's head: which contacts throw the driver
// out, the smash effect and its sound gate, the hat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "tests/vehicles/VehicleFixture.h"
#include "services/AudioManager.h"
#include "vehicles/HatMesh.h"
#include "vehicles/HeadCollisionScript.h"

namespace cragway::test {
namespace {

using namespace engine;

// Counts the sound effects the audio manager is asked to play.
class SfxCounter final : public cragway::BaseAudioManagerImpl {
  ENGINE_COMPONENT(SfxCounter)
  void PlaySfxClip(const std::shared_ptr<engine::AudioClip>&, float) override { ++played; }
  // Clicks are left out of the count, so played grows through PlaySfxClip alone.
  void PlayClick() override {}
  int played = 0;
};
ENGINE_REGISTER_COMPONENT(SfxCounter)

class HeadTest : public VehicleTest {
 protected:
  // Returns -1 if the current manager is not the counter, so that a wrong manager is not taken for
  // one that played nothing.
  int SoundsPlayed() const {
    auto* counter = dynamic_cast<SfxCounter*>(&cragway::AudioManager::Instance());
    return counter ? counter->played : -1;
  }
  // Tests that loop over cases call this again after each Runtime::Reset, to get the manager
  // template, the prefabs and a new vehicle back. The member car then points to the new vehicle,
  // so a pointer copied before the reset must not be used.
  void SetUp() override {
    VehicleTest::SetUp();
    GameObject* audio = GameObject::Create("AudioTemplate");
    audio->AddComponent<SfxCounter>();
    audio->SetActive(false);
    cragway::AudioManager::SetPrefab(audio);
    Prefab::Register("Fixture/Smash", {{"name", "Smash"}});
    // The hat's collider starts disabled and the prefab has no rigid body; detaching the hat has
    // to supply both.
    Prefab::Register("Fixture/Hat",
                     {{"name", "hat"},
                      {"layer", 9},
                      {"components",
                       {{{"type", "BoxCollider2D"}, {"enabled", false}, {"size", {0.2, 0.1}}},
                        {{"type", "HatMesh"}}}}});
    // High above the origin, where the heads and blocks are placed, so the falling vehicle does
    // not meet them during the few frames a test runs.
    car = Spawn({0, 60, 0});
  }

  // A head of radius 0.2 at `at`, without gravity, on the driver layer,
  // wired to the fixture vehicle.
  HeadCollisionScript* Head(Vec2 at, Vec2 velocity, bool withSound = true) {
    GameObject* g = GameObject::Create("head");
    g->setLayer(9);
    g->transform().setPosition({at.x, at.y, 0});
    auto* rb = g->AddComponent<Rigidbody2D>();
    // Without gravity the speed passed in is still the speed at the moment of contact, and a head
    // given no speed stays where it is.
    rb->setGravityScale(0);
    rb->setMass(0.1f);
    g->AddComponent<CircleCollider2D>()->setRadius(0.2f);
    g->AddComponent<AudioSource>()->playOnAwake = false;
    GameObject* seat = GameObject::CreateChild(*g, "hatPosition");
    auto* head = g->AddComponent<HeadCollisionScript>();
    head->car = &car->gameObject();
    head->headSmashFX.name = "Fixture/Smash";
    // 2205 samples at 22050 per second make a clip of 0.1 s.
    if (withSound) head->headSmash = AudioClip::Create("smash", std::vector<float>(2205, 0.5f), 1, 22050);
    head->hatPosition = &seat->transform();
    head->hatInstance.name = "Fixture/Hat";
    head->Awake();  // added in code: run its creation with the fields set
    rb->setVelocity(velocity);
    return head;
  }

  // Builds a block without a rigid body. The size is the full extent, so a centre at y = -0.5 with
  // height 1 puts the top at y = 0.
  static GameObject* Block(Vec2 centre, Vec2 size, int layer) {
    GameObject* g = GameObject::Create("block");
    g->setLayer(layer);
    g->transform().setPosition({centre.x, centre.y, 0});
    g->AddComponent<BoxCollider2D>()->setSize(size);
    return g;
  }

  // Counts root objects by exact name, so spawned prefabs need their "(Clone)" ending. Objects
  // already marked for destruction are left out, as they stay listed until they are removed.
  static int CountNamed(const std::string& name) {
    int n = 0;
    SceneManager::ForEachRoot([&](GameObject& root) {
      if (root.name() == name && !root.destroyPending()) ++n;
    });
    return n;
  }

  RustyScript* car = nullptr;
};

// Released and smashed are separate because a contact can throw the driver out without being hard
// enough for the effect and the sound.
struct ContactCase {
  const char* name;
  int layer;
  Vec2 velocity;
  bool released, smashed;
};

// The layer decides whether the driver is released, and the speed decides whether anything
// smashes. Layer 11 does neither even at 6 units per second, while a touch without speed on
// terrain still releases him.
TEST_F(HeadTest, ContactsThatThrowTheDriverOut) {
  const ContactCase cases[] = {
      {"hard contact with terrain", 10, {0, -6}, true, true},
      {"hard contact with an obstacle", 0, {0, -6}, true, true},
      {"an interactive object", 11, {0, -6}, false, false},
      {"a touch without speed", 10, {0, 0}, true, false},
  };
  for (const ContactCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    SetUp();
    // Still heads start touching the block; moving ones fall a short way onto it.
    float gap = c.velocity.y == 0 ? -0.001f : 0.05f;
    // The block's top is at y = 0 and the head's radius is 0.2, so the gap is the distance between
    // them. The still head overlaps by 0.001 and touches without needing to move.
    Block({0, -0.5f}, {2, 1}, c.layer);
    HeadCollisionScript* head = Head({0, 0.2f + gap}, c.velocity);
    Frames(6);
    EXPECT_EQ(car->driverDown, c.released);
    // The hat comes off with the driver, also after a soft touch.
    EXPECT_EQ(head->hatDetached, c.released);
    EXPECT_EQ(SoundsPlayed() > 0, c.smashed);
    EXPECT_EQ(CountNamed("Smash(Clone)"), c.smashed ? 1 : 0);
    // A hard contact at 6 units per second leaves a flat 20 here; a soft or ignored one leaves the
    // starting 0.
    EXPECT_FLOAT_EQ(head->impact, c.smashed ? 20.0f : 0.0f);
  }
}

// A body can carry colliders on child objects with layers of their own. Each case puts the
// interactive layer on just one of the two, so looking at the wrong object would turn both results
// round.
TEST_F(HeadTest, TheLayerOfTheColliderHitDecidesNotThatOfItsBody) {
  struct Case {
    const char* name;
    int bodyLayer, colliderLayer;
    bool released;
  };
  const Case cases[] = {
      {"interactive collider on a body of another layer", 0, 11, false},
      {"plain collider on an interactive body", 11, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    SetUp();
    GameObject* body = GameObject::Create("body");
    body->setLayer(c.bodyLayer);
    body->transform().setPosition({0, -0.5f, 0});
    // Kinematic, so the body neither falls nor gives way when the head lands on it.
    body->AddComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Kinematic);
    GameObject* part = GameObject::CreateChild(*body, "part");
    part->setLayer(c.colliderLayer);
    part->AddComponent<BoxCollider2D>()->setSize({2, 1});
    Head({0, 0.25f}, {0, -6});
    Frames(6);
    EXPECT_EQ(car->driverDown, c.released);
  }
}

TEST_F(HeadTest, SmashVolumeGrowsWithTheImpact) {
  // The input is a squared speed, so 80 stands for about 8.9 units per second. The volume has a
  // floor of 0.6, even at 0, and reaches full volume by 150.
  const std::pair<float, float> cases[] = {{30, 0.6f}, {80, 0.8f}, {150, 1.0f}, {0, 0.6f}};
  for (auto [squaredSpeed, volume] : cases) EXPECT_FLOAT_EQ(HeadCollisionScript::SmashVolume(squaredSpeed), volume);
}

TEST_F(HeadTest, TwoHardContactsAtOnceSpawnTwoEffectsButOneSound) {
  // The head comes down on the seam between two blocks: two contacts begin in one step.
  Block({-1.0f, -0.5f}, {2, 1}, 10);
  // The blocks cover x from -2 to 0 and from 0 to 2, so a head at x = 0 meets both.
  Block({1.0f, -0.5f}, {2, 1}, 10);
  HeadCollisionScript* head = Head({0, 0.25f}, {0, -8});
  Frames(4);
  // The sound gate must not hold back the effects: each contact spawns its own, and only the
  // second sound is dropped.
  EXPECT_EQ(CountNamed("Smash(Clone)"), 2);
  EXPECT_EQ(SoundsPlayed(), 1);
  EXPECT_FALSE(head->playSoundFx);
  Frames(15);  // the gate opens again after 0.2 s of game time
  EXPECT_TRUE(head->playSoundFx);
}

// A seated hat is a child of the seat with no physics of its own. DetachHat turns it into a body
// that falls by itself, and here it is called directly, without a contact.
TEST_F(HeadTest, DetachedHatFallsAsALightBody) {
  HeadCollisionScript* head = Head({0, 0}, {0, 0});
  ASSERT_TRUE(head->hat);
  EXPECT_EQ(head->hat->transform().parent(), &head->hatPosition.get()->transform());
  EXPECT_TRUE(head->hatRenderer);
  auto* collider = head->hat->GetComponent<BoxCollider2D>();
  EXPECT_FALSE(collider->enabled());

  head->DetachHat();
  EXPECT_TRUE(head->hatDetached);
  EXPECT_TRUE(collider->enabled());
  // The prefab has no rigid body, so the one found here was added when the hat came off.
  auto* rb = head->hat->GetComponent<Rigidbody2D>();
  ASSERT_NE(rb, nullptr);
  EXPECT_FLOAT_EQ(rb->mass(), 0.01f);
  EXPECT_FLOAT_EQ(rb->drag(), 1);
  EXPECT_FLOAT_EQ(rb->angularDrag(), 0.5f);
  float y = head->hat->transform().position().y;
  Frames(20);
  EXPECT_LT(head->hat->transform().position().y, y - 0.3f);
}

TEST_F(HeadTest, AnotherHatReplacesTheOneOnTheHead) {
  HeadCollisionScript* head = Head({0, 0}, {0, 0});
  // Kept for comparing addresses only; the object behind it is replaced by the next call.
  GameObject* first = head->hat;
  head->AddHat(Prefab::Require("Fixture/Hat"));
  // The frame lets a deferred destruction finish, so that the child count sees only the new hat.
  Frames(1);
  EXPECT_NE(head->hat.get(), first);
  EXPECT_EQ(head->hatPosition->childCount(), 1u);
  EXPECT_FALSE(head->hatDetached);
}

// The weight is -12 times the vertical speed: -5 gives 60 and 2 gives -24. At -10 the product
// would be 120, and whole numbers from 100 to 119 are accepted instead.
TEST_F(HeadTest, HatWobblesWithTheHeadsVerticalSpeed) {
  struct Case {
    float vy, low, high;
  };
  const Case cases[] = {{-10, 100, 119}, {-5, 60, 60}, {2, -24, -24}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vy);
    Runtime::Reset();
    SetUp();
    HeadCollisionScript* head = Head({0, 0}, {0, c.vy});
    Frames(1);
    float w = head->hatRenderer->GetBlendShapeWeight(0);
    EXPECT_GE(w, c.low);
    EXPECT_LE(w, c.high);
    EXPECT_EQ(w, std::floor(w));
  }
}

// The hat's lean is set without the full Euler conversion; the pose must be
// the Euler form's to the bit, whatever the rest turn of the hat.
TEST(HatMesh, LeanIsTheEulerPoseToTheBit) {
  Runtime::Reset();
  for (Vec3 rest : {Vec3{0, 0, 0}, Vec3{0, 0, 12.5f}, Vec3{10, -35, 200}, Vec3{-80, 5, -3}}) {
    GameObject* g = GameObject::Create("Hat");
    g->transform().setLocalEulerAngles(rest);
    g->SetActive(false);
    auto* hat = g->AddComponent<HatMesh>();
    g->SetActive(true);
    // Read back instead of using rest, because angles that went through a rotation can return in
    // another form, such as -35 as 325. The reference has to start from the same numbers as the
    // hat.
    const Vec3 restEuler = g->transform().localEulerAngles();
    Transform& reference = GameObject::Create("Reference")->transform();
    for (float w : {-80.0f, -3.0f, 0.0f, 0.5f, 37.0f, 99.0f, 140.0f}) {
      hat->SetBlendShapeWeight(0, w);
      // The lean is reached in full at weight 100 and is limited on both sides: 37 gives 0.37, 140
      // gives 1.25 and -80 gives -0.5.
      const float k = std::clamp(w / 100.0f, -0.5f, 1.25f);
      reference.setLocalEulerAngles({restEuler.x, restEuler.y, restEuler.z + hat->lean * k});
      const Quat got = g->transform().localRotation(), expected = reference.localRotation();
      // Comparing bytes also tells +0 from -0, which a comparison of the values would call equal.
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << rest.x << " " << rest.y << " " << rest.z << " w " << w;
    }
  }
  // This test has no fixture to clean up after it, so it empties the world itself.
  Runtime::Reset();
}

}  // namespace
}  // namespace cragway::test
