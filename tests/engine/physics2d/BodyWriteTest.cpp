// What the physics writes into transforms after a step: the pose of each
// moving body, with the objects observed below it still reached by later
// script moves of an ancestor.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <box2d/box2d.h>

#include "tests/engine/physics2d/PhysicsTestSupport.h"

using namespace engine;

namespace cragway::test {
namespace {

// A falling body under a root, with a kinematic body on a child of it: the
// physics moves the falling one only, and a script move of the root must
// carry the child body along (its body follows its transform).
struct Rig {
  GameObject* root;
  GameObject* faller;
  GameObject* rider = nullptr;
  void AddRider() {
    rider = GameObject::CreateChild(*faller, "rider");
    rider->transform().setLocalPosition({1, 0, 0});
    rider->AddComponent<Rigidbody2D>()->setIsKinematic(true);
    rider->AddComponent<CircleCollider2D>()->setRadius(0.1f);
  }
};

Rig MakeRig(bool riderFirst) {
  Rig r;
  r.root = GameObject::Create("root");
  r.faller = GameObject::CreateChild(*r.root, "faller");
  r.faller->AddComponent<Rigidbody2D>();
  r.faller->AddComponent<CircleCollider2D>()->setRadius(0.25f);
  GameObject::CreateChild(*r.faller, "picture");  // an unobserved child
  if (riderFirst) r.AddRider();
  return r;
}

TEST_F(PhysicsTest, ScriptMoveOfAnAncestorReachesBodiesBelowAWrittenBody) {
  for (bool riderFirst : {true, false}) {
    SCOPED_TRACE(riderFirst ? "rider from the start" : "rider added after some steps");
    Rig r = MakeRig(riderFirst);
    Steps(3);
    if (!riderFirst) {
      r.AddRider();  // the hierarchy changed under a body that was written already
      Steps(3);
    }
    // Nothing reads a transform here: the world values stay as the step left them.
    const Vec2 before = r.rider->GetComponent<Rigidbody2D>()->position();
    r.root->transform().setLocalPosition({10, 0, 0});
    Steps(1);
    // The kinematic rider's body was teleported to where its transform went.
    EXPECT_FLOAT_EQ(r.rider->GetComponent<Rigidbody2D>()->position().x, before.x + 10);
    EXPECT_FLOAT_EQ(r.rider->GetComponent<Rigidbody2D>()->position().x, r.rider->transform().position().x);
    EXPECT_FLOAT_EQ(r.faller->GetComponent<Rigidbody2D>()->position().x, 10);
    Object::DestroyImmediate(r.root);
  }
}

TEST_F(PhysicsTest, WrittenBodyPoseMarksItsSubtreeChanged) {
  Rig r = MakeRig(false);
  Transform& picture = *r.faller->transform().GetChild(0);
  Steps(1);
  picture.setHasChanged(false);
  r.faller->transform().setHasChanged(false);
  uint64_t v = picture.worldVersion();
  Steps(1);  // falls: written
  EXPECT_TRUE(r.faller->transform().hasChanged());
  EXPECT_TRUE(picture.hasChanged());
  // A script move of the root right after the write reaches the picture again.
  picture.setHasChanged(false);
  r.root->transform().setLocalPosition({0, 5, 0});
  EXPECT_TRUE(picture.hasChanged());
  EXPECT_NE(picture.worldVersion(), v);
  EXPECT_FLOAT_EQ(picture.position().y, r.faller->GetComponent<Rigidbody2D>()->position().y + 5);
}

}  // namespace
}  // namespace cragway::test

namespace cragway::test {
namespace {

// The local rotation a written body must get: its world turn from Box2D's
// sine and cosine, brought under the parent by the full quaternion product.
Quat ExpectedLocal(const Rigidbody2D& rb, Quat parentRotation) {
  const b2Rot& r = rb.body()->GetTransform().q;
  float w = r.c >= 0 ? std::sqrt(0.5f * (1.0f + r.c)) : 0;
  float zc = r.c >= 0 ? std::fabs(r.s) / (2 * w) : std::sqrt(0.5f * (1.0f - r.c));
  if (r.c < 0) w = std::fabs(r.s) / (2 * zc);
  Quat world{0, 0, r.s < 0 ? -zc : zc, w};
  return (parentRotation.inverse() * world).normalized();
}

TEST_F(PhysicsTest, WrittenRotationIsTheProductBitForBitUnderTurnedAndUnturnedParents) {
  // Angles in radians; the tiny ones have a cosine of exactly 1, so their
  // turn is only in the sine.
  const float angles[] = {0.0f, -1e-7f, 1e-7f, 2e-5f, -2e-4f, 0.5f, -2.5f, 3.1f, -3.1f};
  for (float parentDegrees : {0.0f, 30.0f, -120.0f}) {
    SCOPED_TRACE(parentDegrees);
    GameObject* root = GameObject::Create("root");
    root->transform().SetPositionAndRotation({1, 2, 0}, Quat::Euler(0, 0, parentDegrees));
    GameObject* body = GameObject::CreateChild(*root, "body");
    auto* rb = body->AddComponent<Rigidbody2D>();
    rb->setGravityScale(0);
    body->AddComponent<CircleCollider2D>()->setRadius(0.25f);
    Steps(1);
    for (float a : angles) {
      rb->body()->SetTransform(b2Vec2(0.5f, -1), a);
      rb->body()->SetAwake(true);
      Steps(1);
      Quat got = body->transform().localRotation();
      Quat want = ExpectedLocal(*rb, root->transform().rotation());
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
          << a << ": " << got.x << " " << got.y << " " << got.z << " " << got.w << " vs " << want.z << " " << want.w;
      EXPECT_NEAR(rb->position().x, body->transform().position().x, 1e-5f);
      const Quat turn = body->transform().rotation();
      EXPECT_NEAR(2 * std::atan2(turn.z, turn.w), a, 2e-7f) << "the written turn keeps a small angle";
    }
    Object::DestroyImmediate(root);
  }
}

}  // namespace
}  // namespace cragway::test
