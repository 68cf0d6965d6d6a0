#pragma once

// What the ride interface needs from services that come later: whether a
// rewarded advertisement is ready and showing it, the analytics event log,
// and the base gem price of a refuel. The built-in stand-in has no
// advertisements (never ready), drops events and takes the built-in price
// of the tunable values.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
  // Gem price of the first refuel of a ride.
  virtual int32_t refuelGems() = 0;
};

class RefuelOffers {
 public:
  static IRideOffers& Get();
  // Null restores the built-in stand-in.
  static void Set(std::shared_ptr<IRideOffers> offers);
  // The gem price after a gem refuel at `price` with base price `base`:
  // base, 3 x base, 5 x base, ...
  static int32_t NextGemPrice(int32_t price, int32_t base) { return price + 2 * base; }
};

}  // namespace cragway
