#include "services/Localization.h"

#include <memory>

#include "core/GameServices.h"

namespace cragway {

namespace {

class LocalizedTexts final : public ITextSource {
 public:
  std::string GetText(const std::string& key) override { return Localization::GetText(key); }
};

// The game state reads its texts (level names, durations) from here.
[[maybe_unused]] const bool registered = [] {
  GameServices::SetTexts(std::make_shared<LocalizedTexts>());
  return true;
}();

}  // namespace

}  // namespace cragway
