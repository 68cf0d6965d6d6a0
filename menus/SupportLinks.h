#pragma once

// The support mail and privacy page links of the settings panel. The
// support address, the web site and the product name are settings of the
// store (with built-in values), so an operator can point them elsewhere;
// an address or site that is not well formed reads as the built-in one.
// Every value that goes into a link's query is percent-encoded, so nothing
// a device or a setting reports can add parameters or end the link.

#include <cstdint>
#include <string>

namespace cragway {

class SupportLinks {
 public:
  static constexpr const char* SupportMailKey = "support_mail";
  static constexpr const char* WebSiteKey = "web_site";
  static constexpr const char* ProductNameKey = "product_name";
  static constexpr const char* DefaultSupportMail = "support@cragway.game";
  static constexpr const char* DefaultWebSite = "https://cragway.game/";
  static constexpr const char* DefaultProductName = "Cragway";

  struct Report {
    int64_t playerId = 0;
    std::string version;
    std::string deviceModel;
    std::string system;
  };

  static std::string supportMail();
  static std::string webSite();  // ends in "/"
  static std::string productName();

  // "mailto:" + the address + "?subject=" + the product name + "&body=" + the
  // report, one "Name: value" line each after an empty line.
  static std::string MailLink(const Report& report);
  // The site's "privacy.html" with "lang" = the language code.
  static std::string PrivacyLink(const std::string& language);

  // Percent-encoding of everything but the unreserved characters
  // (letters, digits, "-", ".", "_", "~"); a blank becomes "%20".
  static std::string Encode(const std::string& text);
};

}  // namespace cragway
