/*
 * Looks up a level's coins; a stored 0 and a missing entry read alike.
 */
#include "core/RemoteConfiguration.h"

namespace cragway {

int32_t RemoteConfiguration::GetLevelCoins(const std::string& level) const {
  if (!levelCoins) return 0;
  const int32_t* coins = levelCoins->find(level);
  return coins ? *coins : 0;
}

}  // namespace cragway
