#pragma once

// The static facade of the localized texts. Its LocalizationImpl is made on
// first use on an object of its own, kept across scene loads. It is also the
// game state's text source (GameServices::texts, installed by
// RegisterServiceProviders), so level names and durations come out in the
// chosen language.

#include <string>

#include "core/ManagerWrapper.h"
#include "services/LocalizationImpl.h"

namespace cragway {

class Localization : public ManagerWrapper<LocalizationImpl, LocalizationImpl> {
 public:
  static std::string Language() { return instance().Language(); }
  static void SetLanguage(const std::string& code) { instance().SetLanguage(code); }
  static std::string GetText(const std::string& key) { return instance().GetText(key, false); }
  static std::string GetUppercasedText(const std::string& key) { return instance().GetText(key, true); }
  // Makes the instance (restoring the stored language) when there is none.
  static void Touch() { instance(); }
};

}  // namespace cragway
