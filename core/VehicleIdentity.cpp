/*
 * Holds a vehicle's catalog data as serialized fields and derives its upgrade base price from the
 * coin price.
 */
#include "core/VehicleIdentity.h"

#include "core/GameManager.h"

namespace cragway {

int32_t VehicleIdentity::upgradePriceBase() const {
  return upgradePriceBase(GameManager::settings().upgradePriceBaseDivider);
}

int32_t VehicleIdentity::upgradePriceBase(int32_t divider) const {
  // The catalog loader rejects a divider below 1.
  return divider > 0 ? price / divider : 0;
}

void VehicleIdentity::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("identifier", identifier)
      .field("price", price)
      .field("earlyAccessPrice", earlyAccessPrice)
      .field("priceGems", priceGems)
      .field("comingSoon", comingSoon)
      .field("gameServicesUnlockAchievement", gameServicesUnlockAchievement);
}

ENGINE_REGISTER_COMPONENT(VehicleIdentity)

}  // namespace cragway
