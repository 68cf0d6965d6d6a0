#pragma once

// What the ride interface needs of the advertising and analytics services:
// whether a rewarded advertisement is ready and showing it, and the
// analytics event log. The built-in one goes to the game's advertising
// placements (MonetizationManager) and logs the events. (The base gem price
// of a refuel is the remote configuration's.)

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Services.h"

namespace cragway {

class IRideOffers {
 public:
  virtual ~IRideOffers() = default;
  // A rewarded advertisement of `placement` can be shown now.
  virtual bool IsRewardedReady(const std::string& placement) = 0;
  // Shows it; `done` receives true for a completed view.
  virtual void ShowRewarded(const std::string& placement, std::function<void(bool completed)> done) = 0;
  // Records a custom analytics event; nothing is returned.
  virtual void CustomEvent(const std::string& name) = 0;

  // The game's placements and the platform log.
  static std::shared_ptr<IRideOffers> BuiltIn();
};

// The accessors over the service slot (engine/core/Services.h).
class RefuelOffers {
 public:
  static IRideOffers& Get() { return engine::Services::Get<IRideOffers>(); }
  // In force until the next Runtime::Reset; nullptr restores the stand-in.
  static void Set(engine::ServiceHandle<IRideOffers> offers) { engine::Services::Set<IRideOffers>(std::move(offers)); }
  // The gem price after a gem refuel at `price` with base price `base`:
  // base, 3 x base, 5 x base, ...
  static int32_t NextGemPrice(int32_t price, int32_t base) { return price + 2 * base; }
};

}  // namespace cragway
