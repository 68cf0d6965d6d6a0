#include "core/AppHelper.h"

#include <cctype>
#include <cstdlib>

#include "core/GameServices.h"

namespace cragway {

std::string AppHelper::LanguageOfLocale(const std::string& locale) {
  size_t n = 0;
  while (n < locale.size() && std::isalpha(static_cast<unsigned char>(locale[n]))) ++n;
  if (n < 2 || n > 3) return {};
  if (n < locale.size() && locale[n] != '_' && locale[n] != '-' && locale[n] != '.' && locale[n] != '@') return {};
  std::string language = locale.substr(0, n);
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "C" is one letter and never reaches here; POSIX is five.
  return language;
}

std::string AppHelper::PreferredLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    // The first variable that is set decides, as the C library's rule is.
    std::string language = LanguageOfLocale(value);
    return language.empty() ? "en" : language;
  }
  return "en";
}

std::optional<std::string> AppHelper::LastUrl() { return GameServices::device().lastUrl(); }

}  // namespace cragway
