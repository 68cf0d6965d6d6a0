#pragma once

// Spreads a level's coin value over its coin groups so that the value grows
// toward the end: each group gets the area under the density line
// y(x) = slope × x + intercept over its stretch of the level (x is the
// fraction of the level's length), and passes on what it cannot place.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class LevelManager;
class CoinGroup;

class CoinSpawner final : public engine::Component {
  ENGINE_COMPONENT(CoinSpawner)

  engine::PrefabRef goldCoinPrefab, silverCoinPrefab, bronzeCoinPrefab;
  float slope = 1;
  float intercept = 0.25f;

  // The coin groups among the descendants, in hierarchy order (along the level).
  std::vector<CoinGroup*> groups() const;

  // The share of each group for a total of `value`, with the groups at the
  // level fractions `xs` (ascending).
  std::vector<int32_t> Shares(const std::vector<float>& xs, int32_t value) const;

  // Distributes `value` over the groups and spawns the coins; logs what is
  // left over. Returns the value left over.
  int32_t Spawn(LevelManager& levelManager, int32_t value);

  void Reflect(engine::Fields& f) override;

 private:
  double Density(double x) const { return slope * x + intercept; }
  // Area under the density line from a to b.
  double Area(double a, double b) const { return Density(a) * (b - a) + (b - a) * (Density(b) - Density(a)) * 0.5; }
};

}  // namespace cragway
