#include "level/RefuelOffers.h"

#include "online/RemoteConfiguration.h"

namespace cragway {
namespace {

class NoOffers final : public IRideOffers {
 public:
  bool IsRewardedReady(const std::string&) override { return false; }
  void ShowRewarded(const std::string&, std::function<void(bool)> done) override {
    if (done) done(false);
  }
  void CustomEvent(const std::string&) override {}
  int32_t refuelGems() override { return RemoteConfiguration{}.refuelGems; }
};

std::shared_ptr<IRideOffers>& Current() {
  static std::shared_ptr<IRideOffers> offers = std::make_shared<NoOffers>();
  return offers;
}

}  // namespace

IRideOffers& RefuelOffers::Get() { return *Current(); }

void RefuelOffers::Set(std::shared_ptr<IRideOffers> offers) {
  Current() = offers ? std::move(offers) : std::make_shared<NoOffers>();
}

}  // namespace cragway
