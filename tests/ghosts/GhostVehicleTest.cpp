// Recorder and player components on vehicle objects, and the ghost look.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "ghosts/GhostHelper.h"
#include "ghosts/GhostVehicle.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/CarScript.h"

using namespace cragway;
using namespace engine;

namespace {

// The smallest vehicle: a chassis body whose pose the test drives.
class GhostTestCar : public CarScript {
  ENGINE_COMPONENT(GhostTestCar)
  void SetParticleColor(Color) override {}
  GameObject* player() const override { return chassis.get(); }
};
ENGINE_REGISTER_COMPONENT(GhostTestCar)

struct Car {
  // Plain pointers into the scene: this struct owns none of the objects and must not be used after
  // they are destroyed.
  GameObject* root;
  GameObject* chassis;
  GhostTestCar* script;
};

Car MakeCar(const std::string& id, Color tint = Color{1, 0, 0, 1}) {
  GameObject* root = GameObject::Create("car");
  GameObject* chassis = GameObject::CreateChild(*root, "chassis");
  auto* body = chassis->AddComponent<Rigidbody2D>();
  // A kinematic body is not moved by gravity or contacts, so the chassis stays where the test puts
  // it.
  body->setBodyType(RigidbodyType2D::Kinematic);
  chassis->AddComponent<BoxCollider2D>();
  auto* sprite = chassis->AddComponent<SpriteRenderer>();
  auto mat = std::make_shared<Material>("Sprites/Default");
  mat->setColor(tint);
  sprite->setSharedMaterial(mat);
  auto* script = root->AddComponent<GhostTestCar>();
  // The identifier and chassis have to be set before a recorder or player component is added: the
  // recorder already carries the vehicle name right after AddComponent.
  script->identifier = id;
  script->chassis = chassis;
  return {root, chassis, script};
}

class GhostVehicles : public cragway::test::WorldTest {};

TEST_F(GhostVehicles, RecorderCountsStepsOnlyWhileEnabledAndFreezes) {
  Car car = MakeCar("rover");
  auto* rec = car.root->AddComponent<GhostVehicleRecorder>();
  EXPECT_FALSE(rec->enabled()) << "waits for the start of the race";
  EXPECT_EQ(rec->file.Vehicle, "rover");
  car.chassis->transform().setPosition({1.5f, 2, 0});
  // Five frames pass while the recorder is disabled, and none may count. Otherwise the track would
  // begin during the wait for the start.
  Frames(5, 0.02);
  EXPECT_EQ(rec->frame, 0);

  rec->setEnabled(true);
  // The chassis moves after the frame has run, so the first enabled step still sees the starting
  // pose. That is why the origin is exactly 1.5 and 2 units, or 150 and 200 on the grid.
  for (int k = 1; k <= 8; ++k) {
    Frames(1, 0.02);
    car.chassis->transform().setPosition({1.5f + 0.02f * static_cast<float>(k), 2, 0});
  }
  EXPECT_EQ(rec->file.OriginX, 150);
  EXPECT_EQ(rec->file.OriginY, 200);
  EXPECT_GE(rec->frame, 8);
  int before = rec->file.count;
  EXPECT_GT(before, 0);
  rec->Freeze(2.0f);
  // The count is in bytes, so one added sample raises it by four.
  EXPECT_EQ(rec->file.count, before + 4) << "2 s at 0.02 s per step is one sample of 100 steps";
}

TEST_F(GhostVehicles, PlayerFollowsTheRecordedTrack) {
  // Record a ride along a known path.
  Car car = MakeCar("rover");
  auto* rec = car.root->AddComponent<GhostVehicleRecorder>();
  // 0.07 units per step is seven grid units along x, while the sine gives heights that fall
  // between grid points, so truncation is really exercised.
  auto pathAt = [](int k) { return Vec3{0.07f * static_cast<float>(k), 0.5f * std::sin(static_cast<float>(k) * 0.05f), 0}; };
  car.chassis->transform().setPosition(pathAt(0));
  rec->setEnabled(true);
  // Index k holds the pose at step k. The loop moves the chassis before it runs the frame, so the
  // recorder sees pathAt(k) at that step and the two numberings agree.
  std::vector<Vec3> truth{pathAt(0)};
  for (int k = 1; k <= 200; ++k) {
    car.chassis->transform().setPosition(pathAt(k));
    truth.push_back(pathAt(k));
    Frames(1, 0.02);
  }
  // Goes through the bytes, so playback uses what a stored file would hold and starts at the first
  // sample, whatever the recorder's own object has been through.
  GhostFile stored;
  stored.ReadBytes(rec->file.bytes());

  // Replay it on a second vehicle.
  Car ghost = MakeCar("rover");
  auto* player = ghost.root->AddComponent<GhostVehiclePlayer>();
  // Adding the player component is enough to turn the vehicle into a ghost: the layers of root and
  // chassis, the collision rules and the disabled driving script are checked before Init is
  // called.
  EXPECT_EQ(ghost.root->layer(), GhostLayers::Ghost);
  EXPECT_EQ(ghost.chassis->layer(), GhostLayers::Ghost);
  EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(GhostLayers::Ghost, 8)) << "never pushes the player";
  EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(GhostLayers::Ghost, 0)) << "never takes a pickup";
  // Terrain is the exception to the ignored layers: contacts between the ghost and the ground stay
  // on.
  EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(GhostLayers::Ghost, GhostLayers::Terrain));
  EXPECT_FALSE(ghost.script->enabled());
  EXPECT_FALSE(ghost.script->park);
  ASSERT_NE(player->renderer(), nullptr);
  // The file is assigned first, then Init prepares the track from it, and only then is the
  // component enabled. Frames run before that would step a track that is not set up.
  player->file = stored;
  player->Init();
  player->setEnabled(true);
  float worst = 0;
  for (int k = 1; k <= 190; ++k) {
    Frames(1, 0.02);
    // Compare where the samples put the ghost with where the car was at the
    // step that wrote them.
    if (player->frame == player->track.savedFrame) {
      Vec3 g = player->track.savedPosition.position();
      Vec3 t = truth[static_cast<size_t>(player->track.savedFrame)];
      worst = std::max(worst, std::max(std::fabs(g.x - t.x), std::fabs(g.y - t.y)));
    }
  }
  // Truncation loses less than one hundredth, and the extra 0.0001 leaves room for float rounding.
  EXPECT_LE(worst, 0.0101f) << "within the grid's hundredth of a unit";
  Vec2 body = player->chassisBody->position();
  // Checks that the restored pose really reaches the physics body. The margin is wider than the
  // grid because this compares the moving body, not the sample positions.
  EXPECT_NEAR(body.x, player->track.restoredPosition.x, 0.05f);
}

TEST_F(GhostVehicles, GhostRendererMakesOneGhostCopyPerMaterialAndDrivesAlpha) {
  Car car = MakeCar("rover");
  auto shared = car.chassis->GetComponent<SpriteRenderer>()->sharedMaterials()[0];
  GameObject* extra = GameObject::CreateChild(*car.root, "wheel");
  // Uses the same material object as the chassis. Two renderers with one material must lead to one
  // ghost copy, or setting the alpha would have to reach several.
  extra->AddComponent<SpriteRenderer>()->setSharedMaterial(shared);
  auto* r = car.root->AddComponent<GhostRenderer>();
  ASSERT_EQ(r->ghostMaterials.size(), 1u);
  EXPECT_EQ(r->ghostMaterials[0]->shader().name(), "Sprites/Ghost");
  EXPECT_EQ(r->ghostMaterials[0]->color(), (Color{1, 0, 0, 1})) << "made from the source material";
  EXPECT_EQ(extra->GetComponent<SpriteRenderer>()->sharedMaterials()[0], r->ghostMaterials[0]);
  r->alpha = 0.3f;
  // The alpha field is passed on to the material while a frame runs, so the value can be checked
  // only after one.
  Frames(1);
  EXPECT_FLOAT_EQ(r->ghostMaterials[0]->GetFloat("_Alpha"), 0.3f);
  // Other vehicles may draw with the source material, so the ghost look goes onto the copy and the
  // renderers are pointed to that.
  EXPECT_EQ(shared->shader().name(), "Sprites/Default") << "the source material is left alone";
}

}  // namespace
