// Scenery of the shipped levels as a player meets it: the cabin shows its
// plain texture set in the forest and its snowed-over set on the glacier;
// the canyon's rowing boat ferries across its pool, rowing while it lags
// behind, turning to face the way it goes and splashing at its strokes,
// without ever leaving the water.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "tests/level/RideFixture.h"
#include "vehicles/BoatAnimControl.h"
#include "vehicles/DestroyAfter.h"
#include "world/PropQuad.h"
#include "world/WaterScript.h"

namespace cragway::test {
namespace {

using namespace engine;

class LevelScenery : public RideTest {
 protected:
  void LoadLevel(const std::string& name) {
    for (const Level& l : GameManager::settings().levels)
      if (l.identifier == name) GameManager::SelectLevel(l);
    SceneManager::LoadSceneNow(name);
  }
};

TEST_F(LevelScenery, CabinWearsItsSnowySetOnTheGlacierAndItsPlainOneInTheForest) {
  const struct {
    const char* level;
    float u0, u1;  // the range of the first texture coordinates drawn
  } cases[] = {{"forest04", 0, 0.5f}, {"glacier03", 0.5f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    LoadLevel(c.level);
    Frames(2);
    GameObject* cabin = GameObject::Find("Cabin");
    ASSERT_NE(cabin, nullptr);
    auto* quad = cabin->GetComponentInChildren<PropQuad>();
    ASSERT_NE(quad, nullptr);
    const Mesh* mesh = quad->GetComponent<MeshRenderer>()->drawnMesh();
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vec2> uv = mesh->uv(0);
    ASSERT_EQ(uv.size(), 4u);
    auto [lo, hi] = std::minmax_element(uv.begin(), uv.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
    EXPECT_FLOAT_EQ(lo->x, c.u0);
    EXPECT_FLOAT_EQ(hi->x, c.u1);
    Restart();
  }
}

TEST_F(LevelScenery, BoatFerriesAcrossItsPoolRowingWhileItLagsAndNeverLeavesTheWater) {
  LoadLevel("canyon04");
  auto boats = GameObject::FindObjectsOfType<BoatAnimControl>();
  ASSERT_EQ(boats.size(), 1u);
  BoatAnimControl* boat = boats[0];
  ASSERT_TRUE(boat->target) << "it follows its ferry mark";
  ASSERT_TRUE(boat->animator);
  // The pool it floats on: the one under its x.
  const WaterScript* pool = nullptr;
  for (WaterScript* w : GameObject::FindObjectsOfType<WaterScript>()) {
    const float x = boat->transform().position().x;
    if (x >= w->rect.x && x <= w->rect.x + w->rect.width) pool = w;
  }
  ASSERT_NE(pool, nullptr);
  EXPECT_NEAR(boat->transform().position().y, pool->rect.y + pool->rect.height, 0.01f) << "on the surface";

  float minX = 1e9f, maxX = -1e9f;
  bool rowed = false, facedLeft = false, facedRight = false;
  size_t splashes = 0;
  for (int i = 0; i < 60 * 60; ++i) {  // one minute: two round trips
    Frames(1);
    const float x = boat->transform().position().x;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    rowed = rowed || boat->animator->GetBool("row");
    const float yaw = boat->transform().localEulerAngles().y;
    facedLeft = facedLeft || std::abs(yaw) < 5 || std::abs(yaw - 360) < 5;
    facedRight = facedRight || std::abs(yaw - 180) < 5;
    size_t n = 0;
    for (DestroyAfter* d : GameObject::FindObjectsOfType<DestroyAfter>())
      if (d->gameObject().name().starts_with("OarSplash")) ++n;
    splashes = std::max(splashes, n);
  }
  EXPECT_GT(maxX - minX, pool->rect.width * 0.5f) << "it crosses most of the pool";
  // Never into the bank: the ground under its bow and stern at the ends of
  // its crossing lies deeper than its keel (else the bank hides it).
  const float surface = pool->rect.y + pool->rect.height;
  for (float x : {minX - 0.95f, maxX + 0.95f}) {
    auto hit = Physics2D::Raycast({x, surface + 5}, {0, -1}, 50, 1u << 10);
    ASSERT_TRUE(hit) << x;
    EXPECT_LT(hit.point.y, surface - 0.4f) << "aground at x = " << x;
  }
  EXPECT_TRUE(rowed);
  EXPECT_TRUE(facedLeft && facedRight) << "it turns to face the way it goes";
  EXPECT_GE(splashes, 1u) << "its strokes splash";
}

}  // namespace
}  // namespace cragway::test
