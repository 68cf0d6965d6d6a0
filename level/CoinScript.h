#pragma once

// A coin: worth `value` coins, reported to the level manager when taken.

#include <cstdint>

#include "level/CollectableScript.h"

namespace cragway {

class CoinScript final : public CollectableScript {
  ENGINE_COMPONENT(CoinScript)

  static constexpr int32_t kGold = 500;
  static constexpr int32_t kSilver = 100;
  static constexpr int32_t kBronze = 50;

  int32_t value = 0;

  void OnCollected() override;
  void Reflect(engine::Fields& f) override;
};

}  // namespace cragway
