#pragma once

// Culture-correct upper-casing of texts by the loaded language.

#include <optional>
#include <string>

namespace cragway {

class LanguageService;

class ExtendedLanguageManager {
 public:
  // `value` upper-cased by the rules of the service's current culture (ICU);
  // none stays none.
  static std::optional<std::string> ToUpper(const LanguageService& service, const std::optional<std::string>& value);
  // The same by the rules of the culture `code` ("tr" turns i into İ).
  static std::string ToUpper(const std::string& value, const std::string& code);
  // The service's raw text for `key` upper-cased as above (no fallback, no
  // Hindi display step).
  static std::string GetUppercasedTextValue(const LanguageService& service, const std::string& key);
};

}  // namespace cragway
