#include "core/GameManager.h"

namespace cragway {

void GameManager::StateChangedSubscription::reset() {
  int id = std::exchange(id_, 0);
  // While the game shuts down the manager may be gone already; unsubscribing
  // must not create it again.
  if (id != 0 && HasInstance()) instance().RemoveStateChangedHandler(id);
}

}  // namespace cragway
