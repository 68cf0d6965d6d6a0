#pragma once

// Tunable values of the game. A new record holds the built-in values, and
// these initialisers are their one source: every reader takes its record
// from GameServices::remoteConfiguration(), which without the online client
// is a new record. The online client overrides some values from the service
// and caches the record in the file "remote_configuration" (stored form in
// online/RemoteConfigurationFormat).

#include <cstdint>
#include <optional>
#include <string>

#include "engine/nrbf/OrderedMap.h"

namespace cragway {

class RemoteConfiguration {
 public:
  // The level's coin value to spawn; 0 when there is no map or no entry.
  int32_t GetLevelCoins(const std::string& level) const;

  friend bool operator==(const RemoteConfiguration&, const RemoteConfiguration&) = default;

  // Members in the order of the stored form.
  std::optional<std::string> version;  // application version that wrote the cache
  int32_t gemsInitial = 15;
  int32_t coinsInitial = 2500;
  int32_t coinsPerGem = 750;
  int32_t adsGameOverReward = 1000;
  int32_t freeGiftInterval = 14400;
  int32_t freeGift = 3;
  bool ratingAsk = false;
  int32_t ratingThreshold = 5;
  int32_t refuelGems = 5;
  bool tutorialEnabled = true;  // on: new players are guided through the menu
  bool sneakPeek = false;
  bool fuelDisabled = false;
  int32_t postRollInterval = -1;
  std::optional<engine::nrbf::OrderedMap<std::string, int32_t>> levelCoins;
};

}  // namespace cragway
