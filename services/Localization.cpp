#include "services/Localization.h"

#include <memory>

#include "core/GameServices.h"
#include "services/Register.h"

namespace cragway {

namespace {

class LocalizedTexts final : public ITextSource {
 public:
  std::string GetText(const std::string& key) override { return Localization::GetText(key); }
};

}  // namespace

// The game state reads its texts (level names, durations) from here.
void RegisterLocalizedTexts() { GameServices::SetTexts(std::make_shared<LocalizedTexts>()); }

}  // namespace cragway
