// The finish celebration from its template: ropes, release when seen, and
// the bursting order and timing.
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneIO.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "level/BalloonSystem.h"
#include "tests/support/TestEnvironment.h"
#include "vehicles/DestroyAfter.h"

using namespace engine;

namespace cragway::test {
namespace {

class BalloonTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    saved_ = RenderDevice::current();
    RenderDevice::Install(nullptr);
    const Prefab* celebration = Prefab::Load("Celebration/Celebration");
    ASSERT_NE(celebration, nullptr);
    system = Instantiate(*celebration)->GetComponent<BalloonSystem>();
    ASSERT_NE(system, nullptr);
    Frames(1, 0.01);
  }
  void TearDown() override {
    WorldTest::TearDown();
    if (saved_) RenderDevice::Install(saved_);
  }
  void LookAtBalloons() {
    GameObject* g = GameObject::Create("Camera");
    g->transform().setPosition({0, 2, -10});
    g->AddComponent<Camera>()->orthographicSize = 5;
  }
  int Alive() {
    int n = 0;
    for (auto& b : system->balloonsScript) n += b ? 1 : 0;
    return n;
  }
  static size_t Played(const LogCapture& log, const std::string& what) {
    size_t n = 0;
    for (const auto& e : log.entries()) n += e.text.rfind("Play: ", 0) == 0 && e.text.find(what) != std::string::npos;
    return n;
  }

  BalloonSystem* system = nullptr;
  RenderDevice* saved_ = nullptr;
};

TEST_F(BalloonTest, BalloonsHangFrozenOnTheirRopesUntilSeen) {
  ASSERT_EQ(system->balloonsScript.size(), 5u);
  const float height = BalloonScript::RenderedHeight(Prefab::Load("Celebration/RopeSegment")->root());
  EXPECT_NEAR(height, 0.64f, 1e-3f);  // the segment picture: 64 px at 64 px per unit, scaled 0.64
  for (auto& ref : system->balloonsScript) {
    BalloonScript* b = ref.get();
    const float length = Vec3::Distance(b->Position() - b->offset, b->ropeStart->position());
    EXPECT_EQ(b->rbRopeSegment.size(), static_cast<size_t>(std::ceil(length / height))) << b->name();
    // The lowest segment sits at the tie point.
    EXPECT_NEAR(Vec3::Distance(b->ropeSegment->transform().position(), b->ropeStart->position()), 0, 1e-4f);
    EXPECT_EQ(b->GetComponent<HingeJoint2D>()->connectedAnchor(), (Vec2{0, 0.5f}));
    EXPECT_EQ(b->GetComponent<HingeJoint2D>()->connectedBody(), b->rbRopeSegment.front().get());
    EXPECT_FALSE(b->released());
    EXPECT_TRUE(b->GetComponent<Rigidbody2D>()->isKinematic());
    for (auto& body : b->rbRopeSegment) EXPECT_TRUE(body->isKinematic());
  }

  LookAtBalloons();
  Frames(1, 0.01);
  for (auto& ref : system->balloonsScript) {
    EXPECT_TRUE(ref->released());
    EXPECT_EQ(ref->GetComponent<Rigidbody2D>()->bodyType(), RigidbodyType2D::Dynamic);
    for (auto& body : ref->rbRopeSegment) EXPECT_EQ(body->bodyType(), RigidbodyType2D::Dynamic);
  }
  // Floating up, each balloon is held by its rope.
  Frames(100, 0.02);
  for (auto& ref : system->balloonsScript) {
    const float rope = height * static_cast<float>(ref->rbRopeSegment.size());
    const Vec3 top = ref->Position() - ref->offset;
    EXPECT_LT(Vec3::Distance(top, ref->ropeStart->position()), rope + 0.3f) << ref->name();
    EXPECT_GT(top.y, ref->ropeStart->position().y + rope * 0.5f) << ref->name();
  }
}

TEST_F(BalloonTest, FiveBalloonsBurstInTurnTheFirstAfterFiftyMilliseconds) {
  LookAtBalloons();
  LogCapture log;
  system->Celebrate();
  system->Celebrate();  // the unlock mark and the finish in one frame: one bursting
  EXPECT_EQ(Played(log, "cheering"), 2u);
  Frames(4, 0.01);  // 0.04 s
  EXPECT_EQ(Alive(), 5);
  Frames(3, 0.01);  // 0.07 s
  EXPECT_EQ(Alive(), 4);
  EXPECT_FALSE(system->balloonsScript[0]);  // the first in bursting order
  EXPECT_EQ(Played(log, "fireworks"), 1u);
  EXPECT_EQ(GameObject::FindObjectsOfType<DestroyAfter>().size(), 1u);

  // A later celebration cheers again but starts no second bursting.
  system->Celebrate();
  // The rest follow 0.1 to 0.25 s apart.
  Frames(7, 0.01);  // 0.14 s: the next is due at 0.15 s at the earliest
  EXPECT_EQ(Alive(), 4);
  Frames(100, 0.01);
  EXPECT_EQ(Alive(), 0);
  EXPECT_EQ(Played(log, "fireworks"), 5u);
  EXPECT_EQ(Played(log, "cheering"), 3u);
  EXPECT_EQ(GameObject::FindObjectsOfType<DestroyAfter>().size(), 5u);
  EXPECT_EQ(log.count(LogLevel::Error), 0u);
  EXPECT_EQ(system->count, 5);
}

TEST_F(BalloonTest, APoppedBalloonsRopeFallsLimp) {
  // Once unseen (frozen), once floating: either way the rope comes down.
  for (bool seen : {false, true}) {
    SCOPED_TRACE(seen ? "seen" : "never seen");
    if (seen) {
      LookAtBalloons();
      Frames(50, 0.02);
    }
    BalloonScript* b = system->balloonsScript.back().get();
    ASSERT_NE(b, nullptr);
    std::vector<Ref<Rigidbody2D>> rope = b->rbRopeSegment;
    const Vec3 tie = b->ropeStart->position();
    const float length = 0.64f * static_cast<float>(rope.size());
    b->DestroyBalloon();
    Frames(150, 0.02);
    ASSERT_TRUE(rope.front());
    EXPECT_LT(rope.front()->position().y, tie.y + length * 0.5f) << "the rope still stands";
    Object::DestroyImmediate(&system->gameObject());
    system = Instantiate(*Prefab::Load("Celebration/Celebration"))->GetComponent<BalloonSystem>();
    Frames(1, 0.01);
  }
}

}  // namespace
}  // namespace cragway::test
