#pragma once

// What the game asks the operating system about the user's environment.

#include <optional>
#include <string>

namespace cragway {

class AppHelper {
 public:
  // The two-letter language code of the user's locale: LC_ALL, then
  // LC_MESSAGES, then LANG ("de_AT.UTF-8" gives "de"), the first one set
  // deciding. "en" when none is set or it names no language ("C", "POSIX").
  static std::string PreferredLanguage();
  // The address the application was last opened with (a "cragway://"
  // address handed to the game on its command line), or none.
  static std::optional<std::string> LastUrl();

  // The language part of a locale name ("pt_BR.UTF-8@x" -> "pt"); empty for
  // "C", "POSIX" and names that do not start with two or three letters.
  static std::string LanguageOfLocale(const std::string& locale);
};

}  // namespace cragway
