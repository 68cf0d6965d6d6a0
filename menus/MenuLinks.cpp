/*
 * Works out the addresses and the package name the menu uses, preferring a stored setting and
 * falling back to a built-in value when the setting is empty or malformed. Settings are read again
 * on each call, so a changed one counts from the next call on. The store address is built from the
 * checked package name, which keeps stray characters out of its query.
 */
#include "menus/MenuLinks.h"

#include <cctype>

#include "core/GameServices.h"
#include "engine/core/Log.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {
namespace {

// An https address with a host and no blanks or control characters.
bool IsHttpsAddress(const std::string& url) {
  static const std::string scheme = "https://";
  if (url.rfind(scheme, 0) != 0 || url.size() <= scheme.size() || url.size() > 2048) return false;
  if (url[scheme.size()] == '/') return false;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

std::string StoredAddress(const char* key, const char* fallback) {
  const std::string stored = engine::PlayerPrefs::GetString(key, "");
  if (stored.empty()) return fallback;
  if (IsHttpsAddress(stored)) return stored;
  engine::Log::Warning(std::string("Ignoring the setting ") + key + ": not an https address");
  return fallback;
}

}  // namespace

std::string MenuLinks::ProjectPage() { return StoredAddress(ProjectPageKey, DefaultProjectPage); }
std::string MenuLinks::SocialPage() { return StoredAddress(SocialPageKey, DefaultSocialPage); }

std::string MenuLinks::PackageName() {
  const std::string stored = engine::PlayerPrefs::GetString(PackageNameKey, "");
  if (stored.empty() || stored.size() > 255) return DefaultPackageName;
  // The unsigned type matters: isalnum is undefined for negative character values.
  for (unsigned char c : stored)
    if (!std::isalnum(c) && c != '.' && c != '_') return DefaultPackageName;
  return stored;
}

std::string MenuLinks::AmazonStorePage() { return "https://www.amazon.com/gp/mas/dl/android?p=" + PackageName(); }

bool MenuLinks::InstalledFromAmazonAppstore() {
  const auto installer = GameServices::device().installerPackageName();
  return installer && installer->find("amazon") != std::string::npos;
}

}  // namespace cragway
