/*
 * Awake switches the tree off and the first trigger entry switches it on, both by walking the same
 * colliders and bodies; the trigger is the one collider treated the other way round.
 */
#include "world/SleepingDynamicObject.h"

#include "engine/core/GameObject.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace cragway {

using namespace engine;

void SleepingDynamicObject::Awake() {
  wakeUpTrigger.reset(GetComponent<Collider2D>());
  for (Collider2D* c : gameObject().GetComponentsInChildren<Collider2D>(true))
    if (c != wakeUpTrigger.get()) c->setEnabled(false);
  if (Collider2D* t = wakeUpTrigger.get()) t->setIsTrigger(true);
  // Kinematic bodies ignore gravity, so the prop hangs where it was placed although its colliders
  // are off.
  for (Rigidbody2D* b : gameObject().GetComponentsInChildren<Rigidbody2D>(true)) b->setBodyType(RigidbodyType2D::Kinematic);
}

void SleepingDynamicObject::OnTriggerEnter2D(Collider2D&) {
  if (woken_) return;
  // Set first, so later entries cannot start the wake-up again.
  woken_ = true;
  for (Collider2D* c : gameObject().GetComponentsInChildren<Collider2D>(true))
    if (c != wakeUpTrigger.get()) c->setEnabled(true);
  if (Collider2D* t = wakeUpTrigger.get()) t->setEnabled(false);
  for (Rigidbody2D* b : gameObject().GetComponentsInChildren<Rigidbody2D>(true)) {
    b->setBodyType(RigidbodyType2D::Dynamic);
    b->WakeUp();
  }
}

ENGINE_REGISTER_COMPONENT(SleepingDynamicObject)

}  // namespace cragway
