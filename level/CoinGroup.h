#pragma once

// A few coin placeholders placed together by the level author. The coin
// spawner gives the group a value; the group turns it into gold, silver and
// bronze coins, keeping one bronze coin in reserve for every placeholder
// still to fill.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneIO.h"

namespace cragway {

class LevelManager;
class CoinPlaceholder;

class CoinGroup final : public engine::Component {
  ENGINE_COMPONENT(CoinGroup)

  // The placeholders among the group's descendants, in hierarchy order.
  std::vector<CoinPlaceholder*> placeholders() const;
  // Middle between the smallest and the largest world x of the direct
  // children (the group's own x without children).
  float position() const;

  // Fills the placeholders from the last to the first with coins worth
  // `value` in all; returns what could not be placed.
  int32_t Spawn(LevelManager& levelManager, const engine::Prefab& gold, const engine::Prefab& silver,
                const engine::Prefab& bronze, int32_t value);
};

}  // namespace cragway
