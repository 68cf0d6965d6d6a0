/*
 * Start gathers the parts of the tree and picks the first state; after that the SleepingChild
 * components pass on what their renderers report, and WakeUp and GoToSleep switch the bodies. The
 * two methods share awake_, which keeps a sleeping prop from being put to sleep again.
 */
#include "world/SleepingObject.h"

#include "engine/core/GameObject.h"

namespace cragway {

using namespace engine;

void SleepingObject::Start() {
  for (Renderer* r : gameObject().GetComponentsInChildren<Renderer>(true)) {
    renderers.emplace_back(r);
    auto* child = r->gameObject().AddComponent<SleepingChild>();
    child->parent.reset(this);
  }
  for (Collider2D* c : gameObject().GetComponentsInChildren<Collider2D>(true)) {
    colliders.emplace_back(c);
    c->setEnabled(false);
  }
  for (Rigidbody2D* b : gameObject().GetComponentsInChildren<Rigidbody2D>(true)) bodies.emplace_back(b);
  // Held where it was placed until first seen: without colliders a
  // simulated body would fall through the ground.
  if (AnyVisible()) {
    WakeUp();
  } else {
    // GoToSleep returns at once unless the prop counts as awake, so it is marked awake to let the
    // first sleep go through.
    awake_ = true;
    GoToSleep();
  }
}

bool SleepingObject::AnyVisible() const {
  for (const auto& r : renderers)
    if (r && r->isVisible()) return true;
  return false;
}

void SleepingObject::WakeUp() {
  for (auto& b : bodies)
    if (Rigidbody2D* body = b.get()) {
      body->setBodyType(RigidbodyType2D::Dynamic);
      body->WakeUp();
    }
  for (auto& c : colliders)
    if (Collider2D* col = c.get()) col->setEnabled(true);
  awake_ = true;
}

void SleepingObject::GoToSleep() {
  // With two renderers, the first to leave the screen changes nothing while the other is still
  // visible; the last one to leave puts the prop to sleep.
  if (!awake_ || AnyVisible()) return;
  for (auto& b : bodies)
    if (Rigidbody2D* body = b.get()) {
      body->setBodyType(RigidbodyType2D::Kinematic);
      // A kinematic body keeps moving at whatever speed it has, so both speeds are cleared.
      body->setVelocity({0, 0});
      body->setAngularVelocity(0);
      body->Sleep();
    }
  awake_ = false;
}

void SleepingChild::OnBecameVisible() {
  if (SleepingObject* p = parent.get()) p->WakeUp();
}

void SleepingChild::OnBecameInvisible() {
  if (SleepingObject* p = parent.get()) p->GoToSleep();
}

ENGINE_REGISTER_COMPONENT(SleepingObject)
ENGINE_REGISTER_COMPONENT(SleepingChild)

}  // namespace cragway
