#pragma once

// The static facade of the advertising placements (one
// MonetizationManagerImpl, made on first use). The advertising service in
// force sits in its own service slot: SetService puts one in place (a test's
// scripted fake, the house spots), nullptr the built-in none again.

#include <functional>
#include <string>

#include "ads/AdvertisingService.h"
#include "ads/MonetizationManagerImpl.h"
#include "core/ManagerWrapper.h"
#include "engine/core/Services.h"

namespace cragway {

class MonetizationManager : public ManagerWrapper<MonetizationManagerImpl, MonetizationManagerImpl> {
 public:
  static constexpr const char* PlacementFreeGift = "freeGift";
  static constexpr const char* PlacementRefuel = "refuel";
  static constexpr const char* PlacementDoubleEarnings = "doubleEarnings";
  static constexpr const char* PlacementEndOfLevelPostRoll = "endOfLevelPostRoll";

  static void Initialize() { instance().Initialize(); }
  // The game's own pacing allows the placement now.
  static bool Pace(const std::string& placement) { return instance().Pace(placement); }
  // The advertising service has an advertisement ready for the placement.
  static bool IsReady(const std::string& placement) { return instance().IsReady(placement); }
  // Shows the placement; `callback` gets true exactly when it was watched to the end.
  static void Show(const std::string& placement, std::function<void(bool)> callback) {
    instance().Show(placement, std::move(callback));
  }

  // An advertisement is on show now.
  static bool showing() { return instance().showing(); }
  // The keys belong to an advertisement now (see MonetizationManagerImpl).
  static bool keysTaken() { return instance().keysTaken(); }

  static IAdvertisingService& service() { return engine::Services::Get<IAdvertisingService>(); }
  static void SetService(engine::ServiceHandle<IAdvertisingService> s) {
    engine::Services::Set<IAdvertisingService>(std::move(s));
  }
  static MonetizationManagerImpl& Instance() { return instance(); }
};

}  // namespace cragway
