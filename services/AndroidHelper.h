#pragma once

// The device queries as the game asks them, over the device-queries service
// in force (DesktopDevice on a desktop). There is no Android activity here:
// `context` is always none, and the queries answer from the desktop's own
// sources.

#include <optional>
#include <string>

#include "core/GameServices.h"

namespace cragway {

class AndroidHelper {
 public:
  // The current Android activity: none on a desktop.
  static std::nullptr_t context() { return nullptr; }
  static std::optional<std::string> installerPackageName() { return GameServices::device().installerPackageName(); }
  // The installer's name holds "amazon".
  static bool installedFromAmazonAppstore() {
    auto name = installerPackageName();
    return name && name->find("amazon") != std::string::npos;
  }
  static bool isGooglePlayServicesAvailable() { return GameServices::device().isGooglePlayServicesAvailable(); }
  static bool isAndroidTV() { return GameServices::device().isAndroidTV(); }
  static std::optional<std::string> installTrackingId() { return GameServices::device().installTrackingId(); }
  static std::optional<std::string> lastUrl() { return GameServices::device().lastUrl(); }
};

}  // namespace cragway
