#include "level/RefuelOffers.h"

namespace cragway {
namespace {

class NoOffers final : public IRideOffers {
 public:
  bool IsRewardedReady(const std::string&) override { return false; }
  void ShowRewarded(const std::string&, std::function<void(bool)> done) override {
    if (done) done(false);
  }
  void CustomEvent(const std::string&) override {}
};

}  // namespace

std::shared_ptr<IRideOffers> IRideOffers::BuiltIn() { return std::make_shared<NoOffers>(); }

}  // namespace cragway
