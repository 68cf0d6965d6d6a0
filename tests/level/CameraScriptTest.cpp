// The level camera: following, the finish line, the perspective set-up, and
// the wide-screen depth correction.
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "level/AspectRatioZoomFix.h"
#include "level/CameraScript.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

class CameraScriptTest : public WorldTest {
 protected:
  void TearDown() override {
    Screen::SetSize(1280, 720);
    WorldTest::TearDown();
  }
  CameraScript* MakeCamera(bool perspective, Vec3 offset, float aspect) {
    GameObject* g = GameObject::Create("Main Camera");
    g->SetActive(false);
    g->AddComponent<Camera>()->setAspect(aspect);
    auto* script = g->AddComponent<CameraScript>();
    script->perspective = perspective;
    script->offset = offset;
    g->SetActive(true);
    return script;
  }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s / 0.02f)), 0.02); }
};

TEST_F(CameraScriptTest, HoldsItsXAtTheFinishAndRisesOnceFinished) {
  GameObject* driver = GameObject::Create("Driver");
  driver->transform().setPosition({5, 1, 0});
  CameraScript* cam = MakeCamera(false, {0, 1, -10}, 16.0f / 9.0f);
  cam->Follow(driver, {20, 3, 0});
  EXPECT_EQ(cam->transform().position(), (Vec3{5, 2, -10}));

  // Before the finish the camera follows the driver.
  driver->transform().setPosition({12, 0.5f, 0});
  Seconds(1);
  EXPECT_NEAR(cam->transform().position().x, 12, 0.01f);
  EXPECT_NEAR(cam->transform().position().y, 1.5f, 0.01f);
  EXPECT_NEAR(cam->transform().position().z, -10, 0.01f);

  // Past the finish line it stops there and keeps following up and down.
  driver->transform().setPosition({30, -1, 0});
  Seconds(2);
  EXPECT_NEAR(cam->transform().position().x, 20, 0.01f);
  EXPECT_NEAR(cam->transform().position().y, 0, 0.01f);

  // Finished: it rises to two units over the finish.
  cam->finished = true;
  Seconds(2);
  EXPECT_NEAR(cam->transform().position().x, 20, 0.01f);
  EXPECT_NEAR(cam->transform().position().y, 5, 0.01f);
}

TEST_F(CameraScriptTest, PullsBackWhileItLags) {
  GameObject* driver = GameObject::Create("Driver");
  CameraScript* cam = MakeCamera(false, {0, 0, -10}, 16.0f / 9.0f);
  cam->Follow(driver, {1000, 0, 0});
  Frames(1, 0.02);
  // A jump of the driver: the first step leaves the camera behind and
  // starts pulling it back, at most to one and a half times its distance.
  driver->transform().setPosition({6, 0, 0});
  Frames(1, 0.02);
  const Vec3 p = cam->transform().position();
  EXPECT_GT(p.x, 0);
  EXPECT_LT(p.x, 6);
  EXPECT_LT(p.z, -10);
  EXPECT_GE(p.z, -15);
  // Caught up, it comes back to its distance (slowly: depth is smoothed
  // over a quarter of a second, from rest in every step).
  Seconds(1);
  EXPECT_NEAR(cam->transform().position().x, 6, 0.01f);
  Seconds(9);
  EXPECT_NEAR(cam->transform().position().z, -10, 0.01f);
}

TEST_F(CameraScriptTest, PerspectiveLevelsPlaceCameraAndSkyByTheAspectRatio) {
  GameObject* sky = GameObject::Create("sky_texture");
  GameObject* driver = GameObject::Create("Driver");
  driver->transform().setPosition({2, 1, 0});
  const float aspect = 4.0f / 3.0f;
  CameraScript* cam = MakeCamera(true, {}, aspect);
  cam->player.reset(driver);
  cam->endPosition = {100, 0, 0};
  Frames(1);
  const float a = 1 - aspect;
  const Vec3 offset = cam->cameraPosB + (cam->cameraPosB - cam->cameraPosA) * a;
  Camera* camera = cam->GetComponent<Camera>();
  EXPECT_FALSE(camera->orthographic);
  EXPECT_EQ(camera->fieldOfView, 25);
  // The depth follows the two authored positions; sideways and up or down the
  // camera gives way where they would leave the driver near the left edge.
  EXPECT_NEAR(cam->offset.z, offset.z, 1e-4f);
  EXPECT_LT(cam->offset.x, offset.x) << "at 4:3 the authored offset puts the driver at the edge";
  const Vec3 seen = camera->WorldToViewportPoint(driver->transform().position());
  EXPECT_NEAR(seen.x, 0.2f, 0.01f);
  EXPECT_GE(seen.y, 0.49f);
  EXPECT_LE(seen.y, 0.81f);
  EXPECT_EQ(cam->bgTexture.get(), sky);
  const Vec3 scale = sky->transform().localScale();
  EXPECT_NEAR(scale.x, 2.4f + (2.4f - 4.6f) * a, 1e-4f);
  EXPECT_NEAR(scale.z, 2.1f + (2.1f - 4.1f) * a, 1e-4f);
  const Vec3 e = cam->transform().eulerAngles();
  EXPECT_NEAR(e.x, 5.5f, 0.01f);
  EXPECT_NEAR(e.y, 360 - 11.0f, 0.01f);

  // An orthographic camera is sized by the aspect ratio instead.
  CameraScript* ortho = MakeCamera(false, {}, 2.0f);
  Frames(1);
  EXPECT_NEAR(ortho->GetComponent<Camera>()->orthographicSize, (1 - 2.0f) * 3.5f + 4, 1e-4f);
}

TEST_F(CameraScriptTest, WideScreenDepthCorrection) {
  struct Case {
    int width, height;
    float expected;  // depth change for zoom16_9 = 10
  };
  const float wide = 16.0f / 9.0f;
  for (const Case& c : {Case{1920, 1080, 0.0f}, Case{1024, 768, 10 * (wide - 4.0f / 3.0f)},
                        Case{2000, 1000, 10 * (wide - 2.0f) * 0.03f}, Case{1280, 720, 0.0f}}) {
    Screen::SetSize(c.width, c.height);
    GameObject* g = GameObject::Create("Camera");
    g->transform().setPosition({1, 2, -20});
    g->AddComponent<AspectRatioZoomFix>()->zoom16_9 = 10;
    Frames(1);
    EXPECT_NEAR(g->transform().position().z, -20 + c.expected, 1e-4f) << c.width << "x" << c.height;
    EXPECT_EQ(g->transform().position().x, 1);
    Frames(3);  // once only
    EXPECT_NEAR(g->transform().position().z, -20 + c.expected, 1e-4f);
    Object::Destroy(g);
  }
}

}  // namespace
}  // namespace cragway::test
