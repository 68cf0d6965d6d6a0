/*
 * Keeps one process-wide tuning object in a function-local static, so Get has an object to return
 * before the first Set.
 */
#include "level/LevelTuning.h"

namespace cragway {
namespace {

class BuiltInLevelTuning final : public ILevelTuning {
 public:
  int32_t GetLevelCoins(const std::string&) const override { return 0; }
  bool fuelDisabled() const override { return false; }
};

std::shared_ptr<const ILevelTuning>& Current() {
  static std::shared_ptr<const ILevelTuning> current = std::make_shared<BuiltInLevelTuning>();
  return current;
}

}  // namespace

// Don't keep this reference across a Set, which drops the slot's hold on the old object.
const ILevelTuning& LevelTuning::Get() { return *Current(); }

void LevelTuning::Set(std::shared_ptr<const ILevelTuning> tuning) {
  Current() = tuning ? std::move(tuning) : std::make_shared<BuiltInLevelTuning>();
}

}  // namespace cragway
