/*
 * Turns a value into coins at the group's placeholders and hands back the rest, which CoinSpawner
 * adds to the next group's share. Larger coins gather at the last placeholders, because the walk
 * runs backwards and takes the largest coin the reserve allows.
 */
#include "level/CoinGroup.h"

#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "level/CoinPlaceholder.h"
#include "level/CoinScript.h"

using namespace engine;

namespace cragway {

std::vector<CoinPlaceholder*> CoinGroup::placeholders() const {
  return gameObject().GetComponentsInChildren<CoinPlaceholder>(true);
}

float CoinGroup::position() const {
  const GameObject& g = gameObject();
  if (g.childCount() == 0) return transform().position().x;
  // Starts from lowest(), since min() is the smallest positive float and would spoil the maximum
  // for children at negative x.
  float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
  for (size_t i = 0; i < g.childCount(); ++i) {
    float x = g.child(i).transform().position().x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return (lo + hi) * 0.5f;
}

int32_t CoinGroup::Spawn(LevelManager& levelManager, const Prefab& gold, const Prefab& silver, const Prefab& bronze,
                         int32_t value) {
  std::vector<CoinPlaceholder*> places = placeholders();
  if (places.empty() || value < CoinScript::kBronze) return value;
  for (size_t k = places.size(); k-- > 0;) {
    // For 700 over three placeholders, 700 - 100 allows gold, 200 - 50 silver and 100 - 0 silver,
    // leaving 0.
    const int32_t reserve = CoinScript::kBronze * static_cast<int32_t>(k);
    const Prefab* coin = &bronze;
    // The value is at least one bronze here, so this default cannot make it negative even when the
    // reserve exceeds it.
    int32_t worth = CoinScript::kBronze;
    if (value - reserve >= CoinScript::kGold) {
      coin = &gold;
      worth = CoinScript::kGold;
    } else if (value - reserve >= CoinScript::kSilver) {
      coin = &silver;
      worth = CoinScript::kSilver;
    }
    // A template without a coin places nothing; its value stays unplaced.
    if (places[k]->Spawn(levelManager, *coin, worth)) value -= worth;
    if (value < CoinScript::kBronze) break;
  }
  return value;
}

ENGINE_REGISTER_COMPONENT(CoinGroup)

}  // namespace cragway
