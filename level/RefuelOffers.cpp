#include "level/RefuelOffers.h"

#include "ads/MonetizationManager.h"
#include "engine/core/Log.h"

namespace cragway {
namespace {

// The game's advertising placements; events go to the platform log, the
// desktop's analytics facility.
class MonetizedOffers final : public IRideOffers {
 public:
  bool IsRewardedReady(const std::string& placement) override { return MonetizationManager::IsReady(placement); }
  void ShowRewarded(const std::string& placement, std::function<void(bool)> done) override {
    MonetizationManager::Show(placement, std::move(done));
  }
  void CustomEvent(const std::string& name) override { engine::Log::Info("analytics: " + name); }
};

}  // namespace

std::shared_ptr<IRideOffers> IRideOffers::BuiltIn() { return std::make_shared<MonetizedOffers>(); }

}  // namespace cragway
