#pragma once

// The two tunable values of a ride that come from the remote configuration:
// the coin value to spawn in a level and whether fuel may run out. The
// online client registers its configuration here; until it does, the
// built-in values hold (no per-level coin value, fuel runs out).

#include <cstdint>
#include <memory>
#include <string>

namespace cragway {

class ILevelTuning {
 public:
  virtual ~ILevelTuning() = default;
  // The level's total coin value; 0 when the configuration has none for it.
  virtual int32_t GetLevelCoins(const std::string& level) const = 0;
  // The level manager keeps the tank from running empty.
  virtual bool fuelDisabled() const = 0;
};

class LevelTuning {
 public:
  static const ILevelTuning& Get();
  // Null restores the built-in values.
  static void Set(std::shared_ptr<const ILevelTuning> tuning);
};

}  // namespace cragway
