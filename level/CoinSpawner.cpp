#include "level/CoinSpawner.h"

#include <algorithm>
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
  // Each group owns the stretch up to the next group; the first starts at the
  // level's start and the last runs to its end. The running total is what is
  // truncated, so the shares add up to the whole value instead of losing up to
  // a coin per group to rounding (a loss no placeholder could ever hold).
  const int32_t total = std::max(value, 0);
  int32_t before = 0;
  for (size_t i = 0; i < n; ++i) {
    const double b = i + 1 < n ? xs[i + 1] : 1.0;
    int32_t upTo = b >= 1.0 ? total : static_cast<int32_t>(Area(0, b) / full * total);
    upTo = std::clamp(upTo, before, total);  // groups out of order or past the end get nothing
    shares.push_back(upTo - before);
    before = upTo;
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
