#pragma once

// The addresses the menu opens outside the game: the project page (where
// desktop players rate the game: the desktop's "store"), the game's social
// page, and, for an installation from the Amazon Appstore, the store's own
// page. Each is a setting in the settings store; what is stored counts only
// when it is an https address, otherwise the built-in one serves.

#include <string>

namespace cragway {

struct MenuLinks {
  // Keys in the settings store.
  static constexpr const char* ProjectPageKey = "project_page_url";
  static constexpr const char* SocialPageKey = "social_page_url";
  static constexpr const char* PackageNameKey = "package_name";

  // The built-in values.
  static constexpr const char* DefaultProjectPage = "https://cragway.example/";
  static constexpr const char* DefaultSocialPage = "https://cragway.example/community";
  static constexpr const char* DefaultPackageName = "com.tollmoor.cragway";

  static std::string ProjectPage();
  static std::string SocialPage();
  // The application's package name (letters, digits, '.' and '_' only).
  static std::string PackageName();
  // The Amazon Appstore's page of the game.
  static std::string AmazonStorePage();
  // Whether the game was installed from the Amazon Appstore (the installer
  // name contains "amazon").
  static bool InstalledFromAmazonAppstore();
};

}  // namespace cragway
