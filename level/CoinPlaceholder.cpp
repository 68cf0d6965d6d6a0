/*
 * Instantiates a coin template under the placeholder and hands the coin its value and level
 * manager. A null result makes CoinGroup keep the value for another placeholder.
 */
#include "level/CoinPlaceholder.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "level/CoinScript.h"
#include "level/LevelManager.h"

using namespace engine;

namespace cragway {

CoinScript* CoinPlaceholder::Spawn(LevelManager& levelManager, const Prefab& coinTemplate, int32_t value) {
  GameObject* coin = Instantiate(coinTemplate, &gameObject());
  if (!coin) return nullptr;
  coin->setName(coinTemplate.root().name() + " " + std::to_string(value));
  auto* script = coin->GetComponent<CoinScript>();
  if (!script) {
    Log::Error("Coin template '" + coinTemplate.name() + "' has no CoinScript");
    Object::Destroy(coin);
    return nullptr;
  }
  script->value = value;
  // Needed for the coin to count: OnCollected skips its report when this reference is empty.
  script->levelManager.reset(&levelManager);
  return script;
}

ENGINE_REGISTER_COMPONENT(CoinPlaceholder)

}  // namespace cragway
