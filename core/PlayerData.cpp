/*
 * Ranks ride results and fills in a profile's absent collections.
 */
#include "core/PlayerData.h"

namespace cragway {

int PlayerData::Score::CompareTo(const Score& other) const {
  if (Distance != other.Distance) return Distance < other.Distance ? -1 : 1;
  // The longer time loses: at equal distance, 12 against 10 gives -1.
  if (Time > other.Time) return -1;
  if (Time < other.Time) return 1;
  return 0;
}

PlayerData::Score::Improvement PlayerData::Score::GetImprovement(const Score* best) const {
  if (!best) return Improvement::Distance;
  if (CompareTo(*best) <= 0) return Improvement::None;
  // The ride is already known to be better, so equal distances leave only time.
  return Distance > best->Distance ? Improvement::Distance : Improvement::Time;
}

// unlockedWorlds and temperatures are not filled and may stay absent.
void PlayerData::SetDefaults() {
  if (!unlockedVehicles) unlockedVehicles.emplace();
  if (!equippedUpgradeLevels) equippedUpgradeLevels.emplace();
  if (!availableUpgradeLevels) availableUpgradeLevels.emplace();
  if (!bestDistances) bestDistances.emplace();
  if (!totalDistances) totalDistances.emplace();
  if (!bestScores) bestScores.emplace();
}

}  // namespace cragway
