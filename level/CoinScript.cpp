/*
 * Passes the coin's worth to the level manager on collection; without a manager the value goes
 * unreported.
 */
#include "level/CoinScript.h"

#include "level/LevelManager.h"

namespace cragway {

void CoinScript::OnCollected() {
  if (LevelManager* lm = levelManager.get()) lm->OnCoinCollected(value);
}

void CoinScript::Reflect(engine::Fields& f) {
  CollectableScript::Reflect(f);
  f.field("value", value);
}

ENGINE_REGISTER_COMPONENT(CoinScript)

}  // namespace cragway
