// Scenery behaviours through the frame loop: the parallax layers' drift,
// props that sleep off screen and wake when seen or touched, props that spin
// or animate only while seen, distance signs, alternate texture sets,
// leaves that follow the camera, self-destroying effects and the camera fade.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "level/LevelManager.h"
#include "tests/support/TestEnvironment.h"
#include "world/AlphaEffect.h"
#include "world/AnimateWhenVisible.h"
#include "world/BillboardScript.h"
#include "world/DestroyScript.h"
#include "world/LeafScript.h"
#include "world/ParallaxBackground.h"
#include "world/RotatorScript.h"
#include "world/SleepingDynamicObject.h"
#include "world/SleepingObject.h"
#include "world/SwapChildUVs.h"

namespace cragway::test {
namespace {

using namespace engine;

// Runs scenery behaviours in a small world and checks how they react to what the camera sees. The
// helpers build a main camera with a known view, one-unit pictures that give objects something to
// be seen by, static ground and falling parts. A typical test places a prop, steps frames so that
// visibility and start-up settle, moves the camera and steps again before checking. Positions are
// chosen against a view 16 units wide, so an object counts as seen when it lies within 8 units of
// the camera's x. The sign format is tested without a world.
class SceneryTest : public WorldTest {
 protected:
  // An orthographic main camera seeing 16 x 9 units around `at`.
  Camera* MainCamera(Vec3 at = {0, 0, -10}) {
    GameObject* g = GameObject::Create("Main Camera");
    g->setTag("MainCamera");
    g->transform().setPosition(at);
    auto* cam = g->AddComponent<Camera>();
    // The size is half the view's height: 4.5 gives 9 units, and the aspect of 16:9 makes that 16
    // units wide.
    cam->orthographicSize = 4.5f;
    cam->setAspect(16.0f / 9.0f);
    return cam;
  }
  static void MoveCamera(Camera* cam, float x, float y) { cam->transform().setPosition({x, y, -10}); }
  // A 1 x 1 unit picture.
  static SpriteRenderer* Picture(GameObject* g) {
    auto* r = g->AddComponent<SpriteRenderer>();
    // 16 pixels at 16 pixels per unit make one unit, and the pivot at (0.5, 0.5) centres the
    // picture on its object.
    r->sprite = Sprite::Create(std::make_shared<Texture2D>(16, 16), {0, 0, 16, 16}, {0.5f, 0.5f}, 16);
    return r;
  }
  // Static ground whose top is at y = 0.
  static void Ground() {
    GameObject* g = GameObject::Create("Ground");
    g->setLayer(10);
    g->transform().setPosition({0, -1, 0});
    // Centred at y = -1 and 2 high, the box ends at y = 0. It reaches from x = -200 to 200, so
    // props placed away from the origin land on it too.
    g->AddComponent<BoxCollider2D>()->setSize({400, 2});
  }
  // A part of a prop: a falling box with a picture.
  static GameObject* Part(GameObject* parent, const char* name, Vec3 local) {
    GameObject* p = GameObject::CreateChild(*parent, name);
    p->transform().setLocalPosition(local);
    // The body falls under normal gravity unless a behaviour holds it, so an unchanged height in a
    // test shows that it is being held.
    p->AddComponent<Rigidbody2D>();
    p->AddComponent<BoxCollider2D>()->setSize({1, 1});
    Picture(p);
    return p;
  }
};

TEST_F(SceneryTest, ParallaxLayersDriftBackAtTheirFactorsWhileTheBackgroundStaysOnScreen) {
  Camera* cam = MainCamera({2, 1, -10});
  GameObject* bg = GameObject::Create("Background");
  bg->transform().setPosition({2, 1, 30});
  GameObject* near = GameObject::CreateChild(*bg, "Near");
  near->transform().setLocalPosition({0.5f, -2, 0});
  GameObject* far = GameObject::CreateChild(*bg, "Far");
  far->transform().setLocalPosition({0.5f, -2, 0});
  GameObject* farTile = GameObject::CreateChild(*far, "Tile");
  // The tile sits 40 units deeper than its layer. Its world position is used below to show that a
  // layer's children move along with it.
  farTile->transform().setLocalPosition({0, 0, 40});
  auto* p = bg->AddComponent<ParallaxBackground>();
  p->bg1 = near;
  p->bg2 = far;
  // One frame before the camera moves, so that the component can take the starting positions its
  // drift is measured from.
  Frames(1);

  struct Step {
    float cameraX, cameraY;
  };
  // The steps jump forwards, up, back past the start and far away. The expected values depend only
  // on the travel from the start, so errors must not build up from step to step.
  for (const Step s : {Step{12, 1}, Step{12, 4}, Step{-3, 0}, Step{102, -2}}) {
    MoveCamera(cam, s.cameraX, s.cameraY);
    Frames(1);
    SCOPED_TRACE(s.cameraX);
    const float travel = s.cameraX - 2;
    // The background itself keeps to the camera (its own depth kept).
    EXPECT_NEAR(bg->transform().position().x, s.cameraX, 1e-4f);
    EXPECT_NEAR(bg->transform().position().y, s.cameraY, 1e-4f);
    EXPECT_FLOAT_EQ(bg->transform().position().z, 30);
    // Both layers from the near layer's start: -0.3 and -0.1 of the travel.
    EXPECT_NEAR(near->transform().localPosition().x, 0.5f - 0.3f * travel, 1e-3f);
    EXPECT_NEAR(far->transform().localPosition().x, 0.5f - 0.1f * travel, 1e-3f);
    // Vertical camera moves must not shift the layers inside the background, which follows as a
    // whole.
    EXPECT_FLOAT_EQ(near->transform().localPosition().y, -2);
    // Against the ground (which stays put) the layers travel 0.7 and 0.9 of
    // the camera's way: seen from the camera they slide back 0.3 and 0.1 as
    // fast as the ground does.
    const float groundShift = -travel;
    // Subtracting the camera's x and the starting 0.5 leaves the shift seen on screen: -3 for a
    // travel of 10, while the ground shifts by -10.
    const float nearShift = near->transform().position().x - s.cameraX - 0.5f;
    const float farShift = farTile->transform().position().x - s.cameraX - 0.5f;
    EXPECT_NEAR(nearShift, 0.3f * groundShift, 1e-3f);
    EXPECT_NEAR(farShift, 0.1f * groundShift, 1e-3f);
  }
}

TEST_F(SceneryTest, SleepingPropIsHeldOffScreenWakesWhenSeenAndSleepsOnlyWhenAllItsPartsAreGone) {
  Camera* cam = MainCamera();
  Ground();
  GameObject* prop = GameObject::Create("Crates");
  prop->transform().setPosition({40, 0, 0});
  GameObject* a = Part(prop, "A", {0, 3, 0});
  GameObject* b = Part(prop, "B", {6, 3, 0});
  auto* sleeping = prop->AddComponent<SleepingObject>();
  // Half a second is enough for a free body to drop by more than a unit, so the height check below
  // would notice a prop that is not held.
  Frames(30);

  auto* ra = a->GetComponent<Rigidbody2D>();
  auto* rb = b->GetComponent<Rigidbody2D>();
  // Off screen: no collider works and nothing falls.
  EXPECT_FALSE(sleeping->awake());
  EXPECT_TRUE(ra->isKinematic());
  EXPECT_FALSE(a->GetComponent<BoxCollider2D>()->enabled());
  EXPECT_NEAR(ra->position().y, 3, 1e-4f);
  // The test adds no SleepingChild itself; the prop must have put one on its renderer's object,
  // since that is where visibility is noticed.
  EXPECT_EQ(a->GetComponent<SleepingChild>()->parent.get(), sleeping) << "each renderer reports to the prop";

  // Seen: both parts fall and land on the ground.
  MoveCamera(cam, 43, 2);
  // Falling 2.5 units takes about 0.7 s at ordinary gravity, so 90 frames leave time to land and
  // settle. A box one unit high then rests with its centre at 0.5.
  Frames(90);
  EXPECT_TRUE(sleeping->awake());
  EXPECT_FALSE(ra->isKinematic());
  EXPECT_TRUE(b->GetComponent<BoxCollider2D>()->enabled());
  EXPECT_NEAR(ra->position().y, 0.5f, 0.05f) << "landed on the ground";
  EXPECT_NEAR(rb->position().y, 0.5f, 0.05f);

  // One part still on screen: it stays awake.
  MoveCamera(cam, 50, 2);  // sees x 42..58: B (at 46) only
  Frames(5);
  EXPECT_TRUE(b->GetComponent<SpriteRenderer>()->isVisible());
  EXPECT_FALSE(a->GetComponent<SpriteRenderer>()->isVisible());
  EXPECT_TRUE(sleeping->awake());
  EXPECT_FALSE(ra->isKinematic());

  // Both gone: held and asleep; colliders stay on.
  MoveCamera(cam, 80, 2);
  Frames(5);
  EXPECT_FALSE(sleeping->awake());
  EXPECT_TRUE(ra->isKinematic());
  EXPECT_TRUE(rb->IsSleeping());
  // This differs from the first sleep, when the colliders were off: once woken, the prop keeps
  // them on and is held by its kinematic bodies.
  EXPECT_TRUE(a->GetComponent<BoxCollider2D>()->enabled());
  // The position is compared over 30 more frames, because a prop that is asleep in name but still
  // drifting would pass the flag checks above.
  const Vec2 held = ra->position();
  Frames(30);
  EXPECT_NEAR(ra->position().x, held.x, 1e-5f);
  EXPECT_NEAR(ra->position().y, held.y, 1e-5f);

  // Seen again: it simulates again.
  MoveCamera(cam, 40, 2);
  // Waking again must bring back simulation for the parts, not just set the prop's own flag.
  Frames(2);
  EXPECT_TRUE(sleeping->awake());
  EXPECT_FALSE(rb->isKinematic());
}

TEST_F(SceneryTest, PropWokenByContactStaysInertUntilSomethingEntersItsTriggerThenFalls) {
  MainCamera();
  Ground();
  GameObject* prop = GameObject::Create("Rock");
  prop->transform().setPosition({0, 4, 0});
  auto* trigger = prop->AddComponent<BoxCollider2D>();
  // The trigger covers x from -1.5 to 1.5 and y from 2.5 to 5.5 around the stone, so it is reached
  // before the stone is.
  trigger->setSize({3, 3});
  GameObject* stone = Part(prop, "Stone", {0, 0, 0});
  auto* wake = prop->AddComponent<SleepingDynamicObject>();
  // The stone lies partly within the camera's view all this time, so staying inert here also shows
  // that being seen does not wake it.
  Frames(30);
  auto* body = stone->GetComponent<Rigidbody2D>();
  EXPECT_FALSE(wake->woken());
  EXPECT_TRUE(body->isKinematic());
  EXPECT_FALSE(stone->GetComponent<BoxCollider2D>()->enabled());
  // The trigger must stay on while the stone's own collider is off, or nothing could wake the
  // prop.
  EXPECT_TRUE(trigger->enabled());
  EXPECT_NEAR(body->position().y, 4, 1e-4f);

  // A ball dropped into the trigger.
  GameObject* ball = GameObject::Create("Ball");
  // The ball falls 1.35 units to the trigger's top, about half a second. At x = -1.2 it passes
  // beside the stone, whose left edge is at -0.5, so it does not knock it.
  ball->transform().setPosition({-1.2f, 7, 0});
  ball->AddComponent<Rigidbody2D>();
  ball->AddComponent<BoxCollider2D>()->setSize({0.3f, 0.3f});
  Frames(40);
  EXPECT_TRUE(wake->woken());
  // Once it has done its work the trigger is switched off, and the stone takes part in collisions
  // with its own box.
  EXPECT_FALSE(trigger->enabled());
  EXPECT_FALSE(body->isKinematic());
  EXPECT_TRUE(stone->GetComponent<BoxCollider2D>()->enabled());
  Frames(90);
  EXPECT_NEAR(body->position().y, 0.5f, 0.05f) << "fell to the ground as a normal body";
}

TEST_F(SceneryTest, SpinningPropTurnsByItsSpeedOnlyInFramesItIsDrawn) {
  Camera* cam = MainCamera();
  GameObject* sails = GameObject::Create("Sails");
  Picture(sails);
  sails->AddComponent<RotatorScript>();  // (0, 0, -100) degrees per second
  // The first frame gets the picture drawn, so that the 30 measured frames all count as seen.
  Frames(1);
  const float before = sails->transform().eulerAngles().z;
  Frames(30, 1.0 / 60);
  float turned = before - sails->transform().eulerAngles().z;
  // Angles wrap at 360: going from 0 down by 50 reads as 310, and 0 - 310 + 360 gives the true 50.
  if (turned < 0) turned += 360;
  EXPECT_NEAR(turned, 50, 2) << "100 degrees per second for half a second";

  MoveCamera(cam, 100, 0);
  // Two frames pass before the rotation is recorded, giving the visibility change time to reach
  // the component.
  Frames(2);
  const Quat away = sails->transform().rotation();
  Frames(60);
  EXPECT_EQ(sails->transform().rotation(), away) << "nobody sees it: it does not turn";
}

TEST_F(SceneryTest, AnimatorRunsOnlyWhileThePartIsSeen) {
  // The camera begins 100 units away, so the part has not been seen when the animator's first
  // state is checked.
  Camera* cam = MainCamera({100, 0, -10});
  GameObject* windmill = GameObject::Create("Windmill");
  auto* animator = windmill->AddComponent<Animator>();
  GameObject* part = GameObject::CreateChild(*windmill, "Part");
  Picture(part);
  // The component sits on the part that has the picture but switches the animator on its parent.
  part->AddComponent<AnimateWhenVisible>();
  Frames(2);
  EXPECT_FALSE(animator->enabled()) << "still until first seen";
  MoveCamera(cam, 0, 0);
  Frames(2);
  EXPECT_TRUE(animator->enabled());
  MoveCamera(cam, 100, 0);
  Frames(2);
  EXPECT_FALSE(animator->enabled());
}

TEST(BillboardFormat, RoundsTheRemainingMetresUpToItsPrecision) {
  struct Case {
    float remaining, precision;
    const char* text;
  };
  // The remainder goes up to the next multiple: 451 at a precision of 50 is 9.02 steps, so 10
  // steps or 500. A value a hair above 1200 must still read 1200, so that rounding noise in floats
  // does not add a whole step.
  const Case cases[] = {{1234, 100, "1300m"}, {1200, 100, "1200m"}, {1200.0001f, 100, "1200m"}, {1201, 100, "1300m"},
                        {37, 100, "100m"},    {0, 100, "0m"},       {451, 50, "500m"},          {7.2f, 1, "8m"}};
  for (const Case& c : cases) EXPECT_EQ(BillboardScript::Format(c.remaining, c.precision), c.text) << c.remaining;
}

TEST_F(SceneryTest, DistanceSignShowsTheMetresToTheFinishAsTheLevelManagerMeasures) {
  // A level manager (never set up: its object stays inactive) from x = 10 to
  // a finish at x = 1010: 1500 m.
  GameObject* levelObject = GameObject::Create("LevelManager");
  levelObject->SetActive(false);
  auto* level = levelObject->AddComponent<LevelManager>();
  level->startPosition = {10, 0, 0};
  GameObject* finish = GameObject::CreateChild(*levelObject, "Finish");
  finish->transform().setPosition({1010, 0, 0});
  // The level's 1000 units must measure 1500 m, or 1.5 m per unit, since the sign positions below
  // are worked out from that ratio.
  ASSERT_EQ(level->Length(), 1500);

  struct Case {
    float x;
    const char* text;
  };
  // 1234 m before the finish: (1500 - 1234) / 1.5 + 10 units.
  const Case cases[] = {{10 + 266 / 1.5f, "1300m"}, {10 + 300 / 1.5f, "1200m"}, {1000, "100m"}};
  std::vector<TextMesh*> texts;
  for (const Case& c : cases) {
    GameObject* sign = GameObject::Create("Sign");
    // The sign stays inactive until its level manager and text are set, so that its start-up finds
    // both.
    sign->SetActive(false);
    sign->transform().setPosition({c.x, 0, 0});
    auto* text = GameObject::CreateChild(*sign, "Text")->AddComponent<TextMesh>();
    auto* b = sign->AddComponent<BillboardScript>();
    b->levelManager = level;
    b->distanceText = text;
    sign->SetActive(true);
    texts.push_back(text);
  }
  Frames(1);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i]->text(), cases[i].text) << cases[i].x;
}

TEST_F(SceneryTest, DistanceSignWithoutALevelManagerLogsItsNameAndKeepsItsText) {
  LogCapture log;
  GameObject* sign = GameObject::Create("Sign 400");
  sign->SetActive(false);
  auto* text = GameObject::CreateChild(*sign, "Text")->AddComponent<TextMesh>();
  // A placeholder text makes it visible whether the sign wrote anything despite the missing
  // manager.
  text->setText("---");
  sign->AddComponent<BillboardScript>()->distanceText = text;
  sign->SetActive(true);
  Frames(1);
  EXPECT_TRUE(log.contains(LogLevel::Error, "Sign 400: Level Manager is missing!"));
  EXPECT_EQ(text->text(), "---");
}

TEST_F(SceneryTest, AlternateTextureSetReplacesTheFirstCoordinatesOfEachChildsOwnMesh) {
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh->setUV(0, {{0, 0}, {0.5f, 0}, {0, 0.5f}});
  mesh->setUV(1, {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}});
  mesh->setTriangles({0, 1, 2});
  GameObject* prop = GameObject::Create("Pump");
  std::vector<MeshFilter*> filters;
  for (const char* n : {"A", "B"}) {
    GameObject* c = GameObject::CreateChild(*prop, n);
    auto* f = c->AddComponent<MeshFilter>();
    // Both children share one mesh, so swapping coordinates in place would change the other child
    // and the asset as well.
    f->setSharedMesh(mesh);
    c->AddComponent<MeshRenderer>();
    filters.push_back(f);
  }
  // A child without a mesh must be passed over without stopping the swap for the others.
  GameObject::CreateChild(*prop, "NoMesh");
  prop->AddComponent<SwapChildUVs>();
  Frames(1);
  for (MeshFilter* f : filters) {
    ASSERT_NE(f->sharedMesh(), mesh) << "each child draws its own copy";
    EXPECT_EQ(f->sharedMesh()->uv(0), mesh->uv(1));
  }
  // The second vertex had 0.5 in the first set and 1 in the second, so an accidental swap on the
  // shared mesh would show here.
  EXPECT_EQ(mesh->uv(0)[1].x, 0.5f) << "the shared asset is unchanged";
}

TEST_F(SceneryTest, LeavesKeepAheadOfTheCameraEveryStep) {
  Camera* cam = MainCamera({5, 2, -10});
  GameObject* leaves = GameObject::Create("Leaves");
  leaves->AddComponent<LeafScript>();
  Frames(2);
  // The leaves keep 4 units ahead in x and level in y: 5 + 4 = 9 here and 50 + 4 = 54 after the
  // move. Their z stays 0 and does not take the camera's -10.
  EXPECT_NEAR(leaves->transform().position().x, 9, 1e-4f);
  EXPECT_NEAR(leaves->transform().position().y, 2, 1e-4f);
  MoveCamera(cam, 50, -3);
  Frames(2);
  EXPECT_NEAR(leaves->transform().position().x, 54, 1e-4f);
  EXPECT_NEAR(leaves->transform().position().y, -3, 1e-4f);
  EXPECT_FLOAT_EQ(leaves->transform().position().z, 0);
}

TEST_F(SceneryTest, EffectsRemoveThemselvesAfterTheirTimeOrWhenTheAnimationSaysSo) {
  GameObject* fx = GameObject::Create("Smoke");
  fx->AddComponent<DestroyScriptAfterTime>()->timeTillDestroy = 0.5f;
  Ref<GameObject> alive(fx);
  // 20 frames are 0.33 s and the next 20 make 0.67 s, so the two checks lie on either side of the
  // 0.5 s limit.
  Frames(20);
  EXPECT_TRUE(alive) << "a third of a second";
  Frames(20);
  EXPECT_FALSE(alive);

  GameObject* sign = GameObject::Create("Board");
  GameObject* animated = GameObject::Create("Animated");
  auto* d = animated->AddComponent<DestroyScript>();
  // The object to remove is not the one carrying the component, so the checks can tell which of
  // the two goes.
  d->objectToDestroy = sign;
  Ref<GameObject> board(sign);
  Frames(3);
  EXPECT_TRUE(board);
  d->Destroy();
  // Removal is completed by the frame loop, so a frame has to pass before the board is expected to
  // be gone.
  Frames(1);
  EXPECT_FALSE(board);
  EXPECT_NE(GameObject::Find("Animated"), nullptr);
}

TEST_F(SceneryTest, CameraFadeDrawsEveryImageThroughItsMaterialWithTheBackgroundAndAlpha) {
  Camera* cam = MainCamera();
  cam->backgroundColor = engine::Color{0.2f, 0.4f, 0.6f, 1};
  auto* fade = cam->gameObject().AddComponent<AlphaEffect>();
  Frames(1);
  ASSERT_EQ(cam->postEffects().size(), 1u);
  // The pointer is kept across the next frames: later values are read through it, so the effect
  // must update this same material and not swap in a new one.
  const Material* m = cam->postEffects()[0].material.get();
  ASSERT_EQ(m, fade->material.get());
  EXPECT_EQ(m->shader().name(), "Hidden/AlphaFade");
  EXPECT_FLOAT_EQ(m->GetFloat("_Alpha"), 1);
  fade->alpha = 0.25f;
  cam->backgroundColor = engine::Color{1, 0, 0, 1};
  // Alpha and background reach the material during a frame, so changes to the fields are not
  // expected to show before this step.
  Frames(1);
  EXPECT_FLOAT_EQ(m->GetFloat("_Alpha"), 0.25f);
  EXPECT_EQ(m->GetColor("_Background"), (engine::Color{1, 0, 0, 1}));
  fade->setEnabled(false);
  // Checked with no frame in between: disabling the component must take its effect off the camera
  // at once.
  EXPECT_TRUE(cam->postEffects().empty());
}

}  // namespace
}  // namespace cragway::test
