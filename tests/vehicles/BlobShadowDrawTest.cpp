// The blob shadow as drawn: at the lowest quality level the ground under the
// dirt bike is darker than the ground beside it, and follows the bike as it
// rides; at a quality level with real shadows the ground stays as it is.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "tests/engine/render/GlTestSupport.h"
#include "vehicles/RustyScript.h"

namespace cragway::test {
namespace {

using namespace engine;

class BlobShadowDrawTest : public GlTest {
 protected:
  void TearDown() override {
    QualitySettings::Reset();
    GlTest::TearDown();
  }
  // Flat white ground on the terrain layer: a collider whose top is y = 0
  // and the top surface drawn (x -20..60, z -1..1).
  static void Ground() {
    GameObject* g = GameObject::Create("Ground");
    g->setLayer(10);
    g->transform().setPosition({20, -1, 0});
    g->AddComponent<BoxCollider2D>()->setSize({80, 2});
    GameObject* top = GameObject::Create("Top");
    top->setLayer(10);
    auto mesh = std::make_shared<Mesh>();
    mesh->setVertices({{-20, 0, -1}, {-20, 0, 1}, {60, 0, 1}, {60, 0, -1}});
    mesh->setUV(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->setTriangles({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});  // both faces
    top->AddComponent<MeshFilter>()->setSharedMesh(mesh);
    auto white = std::make_shared<Material>("Unlit/Color");
    white->setColor({1, 1, 1, 1});
    top->AddComponent<MeshRenderer>()->setSharedMaterial(white);
  }
  // A camera high above looking straight down at the ground only, 16 units wide.
  static Camera* TopCamera(float x) {
    GameObject* g = GameObject::Create("Top Camera");
    g->transform().SetPositionAndRotation({x, 20, 0}, Quat::Euler(90, 0, 0));
    auto* cam = g->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 6;
    cam->farClipPlane = 40;
    cam->cullingMask = 1u << 10;
    cam->backgroundColor = {0, 0, 1, 1};
    return cam;
  }
  // Brightness of the ground at world x (the middle row of the picture).
  float GroundAt(const Camera& cam, float x) {
    auto px = ReadScreen();
    const Vec3 s = cam.WorldToScreenPoint({x, 0, 0});
    const Color c = px->GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
    return (c.r + c.g + c.b) / 3;
  }
  RustyScript* Bike() {
    GameObject* go = Instantiate(Prefab::Require("Vehicles/dirtbike"), Vec3{0, 1.0f, 0}, Quat::Identity());
    auto* bike = go->GetComponent<RustyScript>();
    bike->SetUpgradeLevels(1, 1, 1, 1);
    return bike;
  }
};

TEST_F(BlobShadowDrawTest, LowQualityDarkensTheGroundUnderTheBikeWhereverItGoes) {
  QualitySettings::SetQualityLevel(0);
  Ground();
  RustyScript* bike = Bike();
  Camera* cam = TopCamera(0);
  Frames(60);
  const float x0 = bike->vehicleRigidBody->position().x;
  EXPECT_LT(GroundAt(*cam, x0), 0.8f) << "the blob under the bike";
  EXPECT_GT(GroundAt(*cam, x0 + 5), 0.98f) << "plain ground beside it";

  bike->go = true;
  Frames(120);
  const float x1 = bike->vehicleRigidBody->position().x;
  ASSERT_GT(x1, x0 + 4);
  cam->transform().setPosition({x1, 20, 0});
  Frames(1);
  EXPECT_LT(GroundAt(*cam, x1), 0.8f) << "it followed the bike";
  EXPECT_GT(GroundAt(*cam, x1 - 5), 0.98f) << "and left nothing behind";
}

TEST_F(BlobShadowDrawTest, HighQualityLeavesTheGroundAlone) {
  QualitySettings::SetQualityLevel(5);
  Ground();
  RustyScript* bike = Bike();
  Camera* cam = TopCamera(0);
  Frames(60);
  EXPECT_GT(GroundAt(*cam, bike->vehicleRigidBody->position().x), 0.98f);
}

}  // namespace
}  // namespace cragway::test
