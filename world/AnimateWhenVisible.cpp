/*
 * Looks the animator up once in Awake and turns it off there; the visibility callbacks then switch
 * it, and do nothing when none was found.
 */
#include "world/AnimateWhenVisible.h"

#include "engine/core/GameObject.h"

namespace cragway {

using namespace engine;

void AnimateWhenVisible::Awake() {
  animator.reset(GetComponentInParent<Animator>());
  // Still until a camera first sees it.
  if (Animator* a = animator.get()) a->setEnabled(false);
}

void AnimateWhenVisible::OnBecameVisible() {
  if (Animator* a = animator.get()) a->setEnabled(true);
}

void AnimateWhenVisible::OnBecameInvisible() {
  if (Animator* a = animator.get()) a->setEnabled(false);
}

ENGINE_REGISTER_COMPONENT(AnimateWhenVisible)

}  // namespace cragway
