/*
 * Upper-cases UTF-8 text through ICU's locale-aware case mapping. The two variants that take a
 * LanguageService read the loaded culture's code from it and end in the overload working on a
 * plain code.
 */
#include "services/ExtendedLanguageManager.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "services/LanguageService.h"

namespace cragway {

std::string ExtendedLanguageManager::ToUpper(const std::string& value, const std::string& code) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(code, status);
  // A code ICU cannot parse as a language tag falls back to the root locale's language-neutral
  // rules.
  if (U_FAILURE(status)) locale = icu::Locale::getRoot();
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(value);
  // The result may be longer than the input: "ß" becomes "SS".
  text.toUpper(locale);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<std::string> ExtendedLanguageManager::ToUpper(const LanguageService& service,
                                                            const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return ToUpper(*value, service.CurrentlyLoadedCulture().code);
}

std::string ExtendedLanguageManager::GetUppercasedTextValue(const LanguageService& service, const std::string& key) {
  return ToUpper(service.GetTextValue(key), service.CurrentlyLoadedCulture().code);
}

}  // namespace cragway
