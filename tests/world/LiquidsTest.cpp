// Pools of water and oil as a body meets them: floating, the oil's wave
// surface, splashes with their sound, and the oil pump's stroke.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/BuoyancyEffector2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "level/LevelManager.h"
#include "tests/support/TestEnvironment.h"
#include "world/OilPump.h"
#include "world/OilScript.h"
#include "world/WaterPoint.h"
#include "world/WaterScript.h"
#include "world/WaterSplashFX.h"

namespace cragway::test {
namespace {

using namespace engine;

class LiquidsTest : public WorldTest {
 protected:
  // A camera that sees the area around the origin, so pools count as visible.
  void SetUp() override {
    WorldTest::SetUp();
    GameObject* cam = GameObject::Create("Camera");
    cam->transform().setPosition({0, 0, -10});
    cam->AddComponent<Camera>()->orthographicSize = 8;
  }
  // A pool made the way a scene makes it: fields first, then created.
  template <class T, class Setup>
  T* MakePool(Setup setup, Vec3 at = {0, 0, 0}) {
    GameObject* g = GameObject::Create("pool");
    g->SetActive(false);
    g->transform().setPosition(at);
    T* pool = g->AddComponent<T>();
    setup(*pool);
    g->SetActive(true);
    return pool;
  }
  static Rigidbody2D* Box(Vec2 at, Vec2 size, float mass, Vec2 velocity = {}) {
    GameObject* b = GameObject::Create("box");
    b->transform().setPosition({at.x, at.y, 0});
    auto* rb = b->AddComponent<Rigidbody2D>();
    b->AddComponent<BoxCollider2D>()->setSize(size);
    rb->setUseAutoMass(false);
    rb->setMass(mass);
    rb->setVelocity(velocity);
    return rb;
  }
  // Seconds of play at 60 frames a second.
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 60))); }
};

// ---- oil: buoyancy ----

TEST_F(LiquidsTest, BoxOfHalfTheOilsDensityFloatsHalfSubmergedAndComesToRest) {
  auto* oil = MakePool<OilScript>([](OilScript& p) { p.rect = {-6, -4, 12, 4}; });
  const float surface = oil->top();  // 0
  // A 1 x 1 box of half the oil's density, dropped from above the surface.
  Rigidbody2D* box = Box({0, 1.5f}, {1, 1}, 0.5f * oil->density * 1 * 1);
  Seconds(6);
  const float bottom = box->position().y - 0.5f;
  const float submerged = surface - bottom;
  EXPECT_NEAR(submerged, 0.5f, 0.5f * 0.05f) << "submerged height of a unit box";
  EXPECT_LT(box->velocity().magnitude(), 0.01f);
  EXPECT_NEAR(box->rotation(), 0, 1);
  // Denser boxes float deeper: three quarters of the density, three quarters under.
  Rigidbody2D* heavier = Box({3, 1.5f}, {1, 1}, 0.75f * oil->density);
  Seconds(6);
  EXPECT_NEAR(surface - (heavier->position().y - 0.5f), 0.75f, 0.75f * 0.05f);
}

// ---- oil: the wave surface ----

TEST_F(LiquidsTest, OilSurfaceOfWidthThreeHasFivePointsAndTwoMovingColumns) {
  auto* oil = MakePool<OilScript>([](OilScript& p) { p.rect = {0, -1, 3, 1}; });
  EXPECT_EQ(oil->wavePointCount, 4);
  EXPECT_FLOAT_EQ(oil->wavePointStep, 0.75f);
  ASSERT_EQ(oil->wavePoints.size(), 5u);
  for (size_t j = 0; j < 5; ++j) EXPECT_FLOAT_EQ(oil->wavePoints[j]->transform().localPosition().x, 0.75f * j);
  const Mesh& m = *oil->mesh;
  ASSERT_EQ(m.vertices().size(), 16u);
  const float columns[] = {0, 1.5f, 2.25f, 3};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(m.vertices()[4 * k].x, columns[k]);
  // The top strip and the front face, clockwise from their visible sides:
  // their normals face up and towards the viewer (−z).
  Frames(1);
  EXPECT_GT(m.normals()[1].y + m.normals()[0].y, 0);
  EXPECT_LT(m.normals()[3].z, 0);
  // Pull the point under column 1 down; only columns 1 and 2 ever move.
  oil->wavePoints[2]->GetComponent<Rigidbody2D>()->setVelocity({0, -3});
  Frames(10);
  EXPECT_LT(m.vertices()[4].y, -0.05f);
  EXPECT_FLOAT_EQ(m.vertices()[0].y, 0);
  EXPECT_FLOAT_EQ(m.vertices()[12].y, 0);
  EXPECT_FLOAT_EQ(m.vertices()[7].y, -1);
}

TEST_F(LiquidsTest, DroppedBodyDentsTheOilAndTheSurfaceSettlesFlat) {
  auto* oil = MakePool<OilScript>([](OilScript& p) { p.rect = {-7, -3, 14, 3}; });
  ASSERT_EQ(oil->wavePointCount, 20);  // step 0.7
  auto pointY = [&](size_t j) { return oil->wavePoints[j]->transform().localPosition().y + oil->wavePointRadius; };
  Frames(2);  // seen by the camera: the chain runs
  // A crate drops in at the middle, drifting right.
  Rigidbody2D* crate = Box({0, 1.2f}, {0.8f, 0.8f}, 0.4f * oil->density * 0.64f, {1.5f, -4});
  float deepest = 0;
  size_t deepestAt = 0;
  float highest = 0;
  for (int f = 0; f < 90; ++f) {
    Frames(1);
    for (size_t j = 0; j < oil->wavePoints.size(); ++j) {
      float y = pointY(j);
      if (y < deepest) deepest = y, deepestAt = j;
      highest = std::max(highest, y);
    }
  }
  // The points it fell into went down with it, near where it fell in ...
  EXPECT_LT(deepest, -0.2f);
  EXPECT_NEAR(oil->wavePoints[deepestAt]->transform().position().x, 0, 1.5f);
  // ... and the points it then drifted into were kicked up.
  EXPECT_GT(highest, 0.05f);
  // Taken out, it leaves the surface to settle back to flat.
  Object::Destroy(&crate->gameObject());
  Seconds(8);
  float worst = 0;
  for (size_t j = 0; j < oil->wavePoints.size(); ++j) worst = std::max(worst, std::fabs(pointY(j)));
  EXPECT_LT(worst, 0.05f) << "largest displacement 8 s after the body left";
  // The mesh follows the points.
  EXPECT_NEAR(oil->mesh->vertices()[4 * 5].y, pointY(6), 1e-4f);
}

TEST_F(LiquidsTest, OilOffScreenHoldsItsWavePointsAndResumesInView) {
  // Far to the right of the camera.
  auto* oil = MakePool<OilScript>([](OilScript& p) { p.rect = {0, -1, 3, 1}; }, {100, 0, 0});
  Frames(3);
  EXPECT_FALSE(oil->isActiveAndEnabled());
  EXPECT_FALSE(oil->wavePoints[2]->activeSelf());
  // Scrolled into view: the chain runs again from where the points were.
  oil->transform().setPosition({0, 0, 0});
  Frames(2);
  EXPECT_TRUE(oil->isActiveAndEnabled());
  EXPECT_TRUE(oil->wavePoints[2]->activeSelf());
  oil->wavePoints[2]->GetComponent<Rigidbody2D>()->setVelocity({0, -2});
  Frames(10);
  EXPECT_LT(oil->mesh->vertices()[4].y, -0.05f);
}

TEST_F(LiquidsTest, OilNarrowerThanOneStepIsRefused) {
  auto* oil = MakePool<OilScript>([](OilScript& p) { p.rect = {0, -1, 0.5f, 1}; });
  EXPECT_EQ(oil->wavePointCount, 0);
  EXPECT_TRUE(oil->wavePoints.empty());
  Frames(3);  // and nothing fails later
}

// ---- water ----

TEST_F(LiquidsTest, WaterHoldsALightBodyAtTheSurfaceAndSlowsAHeavyOne) {
  auto* water = MakePool<WaterScript>([](WaterScript& p) { p.rect = {-6, -5, 12, 5}; });
  ASSERT_EQ(water->GetComponent<MeshFilter>()->sharedMesh()->vertices().size(), 8u);
  // Lighter than the push (0.15 > m g): it rises and stays at the surface.
  Rigidbody2D* light = Box({-3, -3}, {0.4f, 0.4f}, 0.01f);
  // Heavy: it sinks, but the drag holds it far below free fall.
  Rigidbody2D* heavy = Box({3, -0.5f}, {0.4f, 0.4f}, 1);
  Seconds(1);
  EXPECT_GT(heavy->velocity().y, -0.75f * 9.81f) << "a second of free fall would reach 9.81";
  EXPECT_LT(heavy->velocity().y, -1);
  Seconds(8);
  // Over the last two seconds the light one bobs at the surface (the push
  // is the same at any depth, so it rides up and down through it), far
  // from the pool's floor at -5.
  float lo = 1e9f, hi = -1e9f;
  for (int f = 0; f < 120; ++f) {
    Frames(1);
    const float bottom = light->position().y - 0.2f;
    lo = std::min(lo, bottom);
    hi = std::max(hi, bottom);
  }
  EXPECT_GT(lo, water->top() - 1);
  EXPECT_LT(hi, water->top() + 0.5f);
  EXPECT_LT(lo, water->top());
}

// ---- splash ----

struct SplashCase {
  const char* name;
  float speed;
  bool splashes;
};

TEST_F(LiquidsTest, HardEntrySplashesOnceWithItsSoundAndAGentleOneDoesNot) {
  const SplashCase cases[] = {{"speed 2 (e = 4)", 2, false}, {"speed 3 (e = 9)", 3, true}, {"speed 8", 8, true}};
  for (const SplashCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    SetUp();
    // The level's sound source: a level manager that is never set up (its
    // object stays inactive) still plays clips.
    GameObject* sound = GameObject::Create("Sfx");
    auto* source = sound->AddComponent<AudioSource>();
    GameObject* levelObject = GameObject::Create("LevelManager");
    levelObject->SetActive(false);
    auto* level = levelObject->AddComponent<LevelManager>();
    level->sfxAudioSource = source;
    auto clip = AudioClip::Create("splash", std::vector<float>(22050, 0.1f), 1, 22050);

    auto* water = MakePool<WaterScript>([&](WaterScript& p) {
      p.rect = {-6, -3, 12, 3};
      p.waterSplashFX.name = "Effects/WaterSplash";
      p.sfx = clip;
      p.levelManager = level;
    });
    Frames(2);
    auto splashes = [] { return static_cast<int>(GameObject::FindObjectsOfType<WaterSplashFX>().size()); };
    // A box falling straight down reaches the surface at about `speed`.
    Box({0, 0.205f}, {0.4f, 0.4f}, 0.2f, {0, -c.speed});
    Frames(6);
    EXPECT_EQ(splashes(), c.splashes ? 1 : 0);
    EXPECT_EQ(source->oneShotCount() > 0, c.splashes);
    if (!c.splashes) continue;
    // A second hard body half a second later: the gate is still closed.
    Frames(24);
    Box({2, 0.205f}, {0.4f, 0.4f}, 0.2f, {0, -6});
    Frames(6);
    EXPECT_EQ(splashes(), 1);
    (void)water;
  }
}

TEST(WaterSplashFX, StrengthGivesTheStartSpeedUpToALimit) {
  EXPECT_FLOAT_EQ(WaterSplashFX::SpeedMultiplier(40), 5);
  EXPECT_FLOAT_EQ(WaterSplashFX::SpeedMultiplier(120), 15);
  EXPECT_FLOAT_EQ(WaterSplashFX::SpeedMultiplier(1000), 15);
}

TEST(WaterPointReaction, FallingBodiesPullThePointDownRollingOnesKickItUp) {
  EXPECT_FLOAT_EQ(WaterPoint::Reaction({0, -3}).y, -3);
  EXPECT_FLOAT_EQ(WaterPoint::Reaction({6, 0}).y, 0.9f);
  EXPECT_FLOAT_EQ(WaterPoint::Reaction({-6, 1}).y, 0.9f);
  EXPECT_FLOAT_EQ(WaterPoint::Reaction({2, -0.1f}).y, 0.3f);
}

// ---- pump ----

TEST(OilPumpStroke, TheSlowHalfIsSpedUpAndTheStrokeWraps) {
  EXPECT_FLOAT_EQ(OilPump::Advance(0.5f, 0.1f), 0.65f);
  EXPECT_FLOAT_EQ(OilPump::Advance(2.0f, 0.1f), 2.0f + 0.15f * 1.75f);
  EXPECT_FLOAT_EQ(OilPump::Advance(7.0f, 0.1f), 0);
  EXPECT_FLOAT_EQ(OilPump::BalastAngle(OilPump::kPi / 2), -30);
  EXPECT_FLOAT_EQ(OilPump::HandleAngle(0), -20.5f);
}

TEST_F(LiquidsTest, FarPumpIsSmallerAndShowsItsTextureSet) {
  GameObject* pump = GameObject::Create("pump");
  pump->SetActive(false);
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh->setTriangles({0, 2, 1});
  for (int set = 0; set < 4; ++set)
    mesh->setUV(set, {{0.1f * set, 0}, {0.1f * set, 0}, {0.1f * set, 0}});
  pump->AddComponent<MeshFilter>()->setSharedMesh(mesh);
  pump->AddComponent<MeshRenderer>();
  GameObject* beam = GameObject::CreateChild(*pump, "balast");
  auto* p = pump->AddComponent<OilPump>();
  p->balast = beam;
  p->distanceIndex = 2;
  pump->SetActive(true);
  Frames(3);
  const float s = pump->transform().localScale().x;
  EXPECT_GE(s, 0.8f);
  EXPECT_LE(s, 1.0f);
  EXPECT_FLOAT_EQ(pump->GetComponent<MeshFilter>()->mesh()->uv(0)[0].x, 0.1f);
  EXPECT_FLOAT_EQ(mesh->uv(0)[0].x, 0) << "the shared mesh is left alone";
  // In view it strokes.
  const float before = p->animationTime;
  Frames(5);
  EXPECT_NE(p->animationTime, before);
  // The angle read back through the rotation differs from the one set in
  // the last digits (by compiler); compared on the circle.
  EXPECT_NEAR(std::remainder(beam->transform().eulerAngles().z - OilPump::BalastAngle(p->animationTime), 360.0f), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace cragway::test
