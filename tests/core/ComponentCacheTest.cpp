// The kept component of an object follows the object's changes.
#include "core/ComponentCache.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway {
namespace {

class ComponentCacheTest : public test::WorldTest {};

TEST_F(ComponentCacheTest, FollowsComponentsThatComeAndGo) {
  GameObject* g = GameObject::Create("holder");
  ComponentCache<Rigidbody2D> cache;
  EXPECT_EQ(cache.Get(g), nullptr);
  EXPECT_EQ(cache.Get(g), nullptr);  // the kept "none"

  auto* body = g->AddComponent<Rigidbody2D>();
  EXPECT_EQ(cache.Get(g), body);

  Object::DestroyImmediate(body);
  EXPECT_EQ(cache.Get(g), nullptr);

  auto* again = g->AddComponent<Rigidbody2D>();
  EXPECT_EQ(cache.Get(g), again);

  Object::Destroy(again);  // deferred: still there this frame, gone after it
  Frames(1);
  EXPECT_EQ(cache.Get(g), nullptr);
  EXPECT_EQ(cache.Get(nullptr), nullptr);
}

TEST_F(ComponentCacheTest, FollowsTheObjectItIsAskedAbout) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  auto* bodyB = b->AddComponent<Rigidbody2D>();
  ComponentCache<Rigidbody2D> cache;
  EXPECT_EQ(cache.Get(b), bodyB);
  EXPECT_EQ(cache.Get(a), nullptr);
  EXPECT_EQ(cache.Get(b), bodyB);

  // An object made after the first one went (perhaps at its address) is
  // looked at afresh.
  Ref<GameObject> holder(b);
  Object::DestroyImmediate(b);
  EXPECT_EQ(cache.Get(holder), nullptr);
  GameObject* c = GameObject::Create("c");
  auto* bodyC = c->AddComponent<Rigidbody2D>();
  EXPECT_EQ(cache.Get(c), bodyC);
  GameObject* d = GameObject::Create("d");
  EXPECT_EQ(cache.Get(d), nullptr);
  auto* bodyD = d->AddComponent<Rigidbody2D>();
  EXPECT_EQ(cache.Get(d), bodyD);
}

}  // namespace
}  // namespace cragway
