// Small builders and a contact probe shared by the physics tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {

// Counts the contact callbacks its object receives.
class ContactProbe : public engine::Component {
  ENGINE_COMPONENT(ContactProbe)
  int enters = 0, stays = 0, exits = 0;
  int triggerEnters = 0, triggerStays = 0, triggerExits = 0;
  engine::Collision2D lastEnter;
  std::vector<engine::Vec2> velocities;  // the body's velocity at each FixedUpdate
  void FixedUpdate() override {
    // The velocity is recorded only when the object has a Rigidbody2D, so a probe on a bare
    // collider leaves the list empty.
    if (auto* rb = GetComponent<engine::Rigidbody2D>()) velocities.push_back(rb->velocity());
  }
  void OnCollisionEnter2D(const engine::Collision2D& c) override {
    ++enters;
    // The reference belongs to the caller, so the collision is assigned into the probe to be read
    // after the callback. A later enter overwrites it.
    lastEnter = c;
  }
  void OnCollisionStay2D(const engine::Collision2D&) override { ++stays; }
  void OnCollisionExit2D(const engine::Collision2D&) override { ++exits; }
  void OnTriggerEnter2D(engine::Collider2D&) override { ++triggerEnters; }
  void OnTriggerStay2D(engine::Collider2D&) override { ++triggerStays; }
  void OnTriggerExit2D(engine::Collider2D&) override { ++triggerExits; }
};

inline engine::GameObject* MakeBall(engine::Vec2 at, float radius = 0.25f, int layer = 0) {
  auto* g = engine::GameObject::Create("ball");
  g->setLayer(layer);
  g->transform().setPosition(at);
  g->AddComponent<engine::Rigidbody2D>();
  g->AddComponent<engine::CircleCollider2D>()->setRadius(radius);
  return g;
}

// The size is the full width and height: {2, 2} at the origin spans -1 to 1 on both axes. Without
// dynamic the box gets no Rigidbody2D at all, so a test that wants a kinematic box passes true and
// then changes the body type.
inline engine::GameObject* MakeBox(engine::Vec2 at, engine::Vec2 size, bool dynamic, int layer = 0) {
  auto* g = engine::GameObject::Create("box");
  g->setLayer(layer);
  g->transform().setPosition(at);
  if (dynamic) g->AddComponent<engine::Rigidbody2D>();
  g->AddComponent<engine::BoxCollider2D>()->setSize(size);
  return g;
}

// The object's position is not set here, so the points serve as world coordinates unless the
// caller moves the edge.
inline engine::GameObject* MakeEdge(std::vector<engine::Vec2> points, int layer = 0) {
  auto* g = engine::GameObject::Create("edge");
  g->setLayer(layer);
  g->AddComponent<engine::EdgeCollider2D>()->setPoints(std::move(points));
  return g;
}

// One fixed physics step per frame.
class PhysicsTest : public WorldTest {
 protected:
  // Time passed is n * 0.02 s: 50 steps make one second.
  void Steps(int n) { Frames(n, 0.02); }
};

}  // namespace cragway::test
