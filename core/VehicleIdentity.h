#pragma once

// The catalog identity of a vehicle template: its identifier, prices and
// games-service achievement. The wheeled vehicle components derive from it;
// until they exist, the catalog's vehicle templates carry it alone.

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace cragway {

class VehicleIdentity : public engine::Component {
  ENGINE_COMPONENT(VehicleIdentity)

  std::string identifier;
  int32_t price = 0;             // coins
  int32_t earlyAccessPrice = 0;  // gems for early access to a vehicle not yet released
  int32_t priceGems = 0;         // positive: sold for gems
  bool comingSoon = false;       // shown but not yet available
  std::string gameServicesUnlockAchievement;  // reported when a ride with it starts; empty = none

  // The coin price divided by the catalog's upgradePriceBaseDivider, truncated.
  int32_t upgradePriceBase() const;
  int32_t upgradePriceBase(int32_t upgradePriceBaseDivider) const;

  void Reflect(engine::Fields& f) override;
};

}  // namespace cragway
