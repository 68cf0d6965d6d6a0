/*
 * Hands the can itself, not an amount, to the level manager if set.
 */
#include "level/FuelCanScript.h"

#include "level/LevelManager.h"

namespace cragway {

void FuelCanScript::OnCollected() {
  if (LevelManager* lm = levelManager.get()) lm->OnFuelCanCollected(*this);
}

ENGINE_REGISTER_COMPONENT(FuelCanScript)

}  // namespace cragway
