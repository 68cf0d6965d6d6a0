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
    clip = AudioClip::Create("thud", std::vector<float>(2205, 0.1f), 1, 22050);
  }
  // A box body; on the vehicle's layer unless told otherwise.
  static Rigidbody2D* Box(Vec2 at, Vec2 size, float mass, Vec2 velocity = {}, int layer = 8) {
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
  static int Count(const std::string& name) {
    int n = 0;
    for (DestroyAfter* d : GameObject::FindObjectsOfType<DestroyAfter>())
      if (d->gameObject().name().find(name) != std::string::npos) ++n;
    return n;
  }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 60))); }

  AudioSource* sfx = nullptr;
  LevelManager* level = nullptr;
  std::shared_ptr<AudioClip> clip;
};

// ---- rope bridge ----

TEST_F(ObstaclesTest, BridgeOfFiveUnitsHasSevenPlanksHungOnePlankHeightBelowItsEnds) {
  Prefab::Register("TestPlank", nlohmann::json::parse(R"({"name": "TestPlank", "scale": [0.8, 0.2, 1],
      "components": [{"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [1, 1]}]})"));
  GameObject* g = GameObject::Create("Bridge");
  g->SetActive(false);
  g->transform().setPosition({10, 3, 0});
  auto* bridge = g->AddComponent<BridgeScript>();
  bridge->segmentPrefab.name = "TestPlank";
  bridge->segmentMaterial = std::make_shared<PhysicsMaterial2D>("Plank", 0.7f, 0);
  g->SetActive(true);

  ASSERT_EQ(bridge->segments().size(), 7u);
  ASSERT_EQ(g->childCount(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    GameObject& plank = g->child(i);
    EXPECT_EQ(plank.name(), "Segment " + std::to_string(i + 1));
    EXPECT_NEAR(plank.transform().position().x, 10 + 5.0f / 7 * static_cast<float>(i), 1e-4f);
    auto* body = plank.GetComponent<Rigidbody2D>();
    EXPECT_FLOAT_EQ(body->mass(), 0.04f);
    EXPECT_FLOAT_EQ(body->drag(), 3);
    EXPECT_FLOAT_EQ(body->angularDrag(), 3);
    EXPECT_EQ(body->collisionDetectionMode(), CollisionDetectionMode2D::Continuous);
    EXPECT_EQ(plank.GetComponent<BoxCollider2D>()->sharedMaterial(), bridge->segmentMaterial);
    auto hinges = plank.GetComponents<HingeJoint2D>();
    ASSERT_EQ(hinges.size(), i == 6 ? 2u : 1u);
    EXPECT_FALSE(hinges[0]->autoConfigureConnectedAnchor());
    EXPECT_EQ(hinges[0]->anchor(), (Vec2{-0.5f, -0.5f}));
    if (i == 0) {
      EXPECT_EQ(hinges[0]->connectedBody(), nullptr);
      EXPECT_NEAR(hinges[0]->connectedAnchor().x, 10, 1e-5f);
      EXPECT_NEAR(hinges[0]->connectedAnchor().y, 3 - 0.2f, 1e-5f);
    } else {
      EXPECT_EQ(hinges[0]->connectedBody(), g->child(i - 1).GetComponent<Rigidbody2D>());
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
  const float middle = g->child(3).transform().position().y;
  EXPECT_LT(middle, 2.8f);
  EXPECT_GT(middle, 2.8f - 1.5f);
  EXPECT_LT(middle, g->child(0).transform().position().y);
  EXPECT_LT(middle, g->child(6).transform().position().y);
}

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
  float drag;     // of the body it gets
  bool onScreen;  // when its time is up
};

TEST_F(ObstaclesTest, PlatformFallsWhenTheVehicleTouchesItAndVanishesAfterItsWait) {
  const TouchCase cases[] = {{"solid, on screen", false, 5, true},
                             {"trigger, on screen", true, 0.01f, true},
                             {"solid, off screen", false, 5, false}};
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.name);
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
    Ref<CollapsingPlatform> alive(platform);
    EXPECT_EQ(platform->platform.get(), slab->GetComponent<Renderer>());

    // A body that is not the vehicle leaves it alone.
    Box({0, 1}, {0.5f, 0.5f}, 1, {0, -4}, 0);
    Seconds(0.5f);
    EXPECT_FALSE(platform->falling());

    Rigidbody2D* car = Box({1, 1}, {0.5f, 0.5f}, 1, {0, -4});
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
    if (!c.onScreen) p->transform().setPosition({200, 0, 0});
    Seconds(0.3f);
    EXPECT_TRUE(alive) << "still there before its wait is over";
    Seconds(0.4f);
    EXPECT_FALSE(alive) << "gone a second after the touch";
    EXPECT_EQ(Count("PlatformDestroy"), c.onScreen ? 1 : 0);
    EXPECT_EQ(sfx->oneShotCount(), c.onScreen ? 2 : 1);
  }
}

}  // namespace
}  // namespace cragway::test
