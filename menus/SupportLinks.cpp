/*
 * Builds the support mail link and the privacy page link from stored settings and the caller's
 * report. Setting reads one store key, checks the value and falls back to the built-in one. The
 * public getters sit on top of it, and MailLink and PrivacyLink join their results with values
 * passed through Encode. Settings are read at each call, so a changed one shows in the next link.
 */
#include "menus/SupportLinks.h"

#include <cctype>

#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {

namespace {

// An address of letters, digits and ".-_+" around one "@": nothing that
// would reach the link's query.
bool IsMailAddress(const std::string& a) {
  // There must be exactly one "@", with text on both sides.
  const size_t at = a.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos ||
      a.size() > 254)
    return false;
  for (char c : a)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '+' && c != '@')
      return false;
  return a.find('.', at) != std::string::npos;
}

// https with a host of letters, digits, ".-" and an optional path of plain characters.
bool IsWebSite(const std::string& s) {
  const std::string scheme = "https://";
  if (s.rfind(scheme, 0) != 0 || s.size() <= scheme.size() || s.size() > 512) return false;
  // The colon is let through for a port; "?", "#" and "%" are not, so the site cannot bring a
  // query of its own.
  for (size_t i = scheme.size(); i < s.size(); ++i) {
    const char c = s[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '/' && c != '_' && c != ':')
      return false;
  }
  return s[scheme.size()] != '/' && s[scheme.size()] != '.';
}

// A missing key gives the built-in value without a log line; a null `valid` accepts whatever is
// stored.
std::string Setting(const char* key, const char* builtIn, bool (*valid)(const std::string&)) {
  if (!engine::PlayerPrefs::HasKey(key)) return builtIn;
  std::string v = engine::PlayerPrefs::GetString(key, builtIn);
  if (valid && !valid(v)) {
    engine::Log::Warning(std::string("The setting ") + key + " is not valid; using " + builtIn);
    return builtIn;
  }
  return v;
}

}  // namespace

std::string SupportLinks::supportMail() { return Setting(SupportMailKey, DefaultSupportMail, IsMailAddress); }

std::string SupportLinks::webSite() {
  std::string site = Setting(WebSiteKey, DefaultWebSite, IsWebSite);
  // back() needs a non-empty string, which holds here: a stored site must be longer than its
  // scheme, and the built-in one is not empty.
  if (site.back() != '/') site += '/';
  return site;
}

std::string SupportLinks::productName() {
  std::string name = Setting(ProductNameKey, DefaultProductName, nullptr);
  return name.empty() ? DefaultProductName : name;
}

std::string SupportLinks::Encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. "+" is 0x2B, so it becomes
  // hex[2] and hex[11], "%2B".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string SupportLinks::MailLink(const Report& r) {
  // Each line after an empty one (CR LF), "Name: value" with the values encoded.
  std::string body = "%0D%0APlayer%20ID:%20" + std::to_string(r.playerId) + "%0D%0AVersion:%20" + Encode(r.version) +
                     "%0D%0ADevice:%20" + Encode(r.deviceModel) + "%0D%0ASystem:%20" + Encode(r.system);
  return "mailto:" + supportMail() + "?subject=" + Encode(productName()) + "&body=" + body;
}

std::string SupportLinks::PrivacyLink(const std::string& language) {
  return webSite() + "privacy.html?lang=" + Encode(language);
}

}  // namespace cragway
