/*
 * Turns a pickup's single collection into a report to the level manager, then an animator trigger;
 * either may be unset.
 */
#include "level/Checkpoint.h"

#include "level/LevelManager.h"

namespace cragway {

void Checkpoint::OnCollected() {
  if (LevelManager* lm = levelManager.get()) lm->OnCheckpointCollected(*this);
  if (engine::Animator* a = animator.get()) a->SetTrigger(kCollectedTrigger);
}

ENGINE_REGISTER_COMPONENT(Checkpoint)

}  // namespace cragway
