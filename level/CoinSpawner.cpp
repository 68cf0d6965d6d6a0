#include "level/CoinSpawner.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "level/CoinGroup.h"
#include "level/LevelManager.h"

using namespace engine;

namespace cragway {

void CoinSpawner::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("goldCoinPrefab", goldCoinPrefab);
  f.field("silverCoinPrefab", silverCoinPrefab);
  f.field("bronzeCoinPrefab", bronzeCoinPrefab);
  f.field("slope", slope);
  f.field("intercept", intercept);
}

std::vector<CoinGroup*> CoinSpawner::groups() const { return gameObject().GetComponentsInChildren<CoinGroup>(true); }

std::vector<int32_t> CoinSpawner::Shares(const std::vector<float>& xs, int32_t value) const {
  std::vector<int32_t> shares;
  const size_t n = xs.size();
  const double full = Area(0, 1);
  if (n == 0 || full <= 0) return shares;
  shares.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Each group owns the stretch up to the next group; the first starts at
    // the level's start and the last runs to its end.
    double a = i == 0 ? 0.0 : xs[i];
    double b = i + 1 < n ? xs[i + 1] : 1.0;
    shares.push_back(static_cast<int32_t>(Area(a, b) / full * value));
  }
  return shares;
}

int32_t CoinSpawner::Spawn(LevelManager& levelManager, int32_t value) {
  std::vector<CoinGroup*> all = groups();
  if (all.empty()) return value;
  const Prefab* gold = goldCoinPrefab.get();
  const Prefab* silver = silverCoinPrefab.get();
  const Prefab* bronze = bronzeCoinPrefab.get();
  if (!gold || !silver || !bronze) {
    Log::Error("Coin spawner '" + gameObject().path() + "' lacks a coin template");
    return value;
  }
  std::vector<float> xs;
  xs.reserve(all.size());
  const float length = levelManager.length > 0 ? levelManager.length : 1.0f;
  for (CoinGroup* g : all) xs.push_back(levelManager.PositionInMeters(g->position()) / length);

  std::vector<int32_t> shares = Shares(xs, value);
  if (shares.empty()) {
    // A density line with no area gives no group a share: nothing is placed.
    if (value > 0) Log::Warning("Unable to spawn " + std::to_string(value) + " coins!");
    return value;
  }
  int32_t carry = 0;
  for (size_t i = 0; i < all.size(); ++i) carry = all[i]->Spawn(levelManager, *gold, *silver, *bronze, shares[i] + carry);
  if (carry > 0) Log::Warning("Unable to spawn " + std::to_string(carry) + " coins!");
  return carry;
}

ENGINE_REGISTER_COMPONENT(CoinSpawner)

}  // namespace cragway
