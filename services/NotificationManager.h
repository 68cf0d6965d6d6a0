#pragma once

// The static facade of the notification service (one NotificationManagerImpl
// made on first use). Without a push service the device is never
// subscribed: IDs is always none, so nothing registers the device.

#include <optional>
#include <string>

#include "core/ManagerWrapper.h"
#include "services/NotificationManagerImpl.h"

namespace cragway {

class NotificationManager : public ManagerWrapper<NotificationManagerImpl, NotificationManagerImpl> {
 public:
  // The push registration identifiers of a subscribed device.
  struct NotificationIDs {
    std::string OneSignalId;
    std::string PushToken;
  };

  // The stored flag (1 = the player was asked about notifications).
  static constexpr const char* HasPromptedKey = "NotificationsPrompted";

  // Whether the player has been asked about notifications already.
  static bool HasPrompted();
  // Makes sure the notification service runs. Desktop notifications need
  // no permission, so nothing is shown; the question counts as asked.
  static void Prompt();
  // None: there is no push subscription on the desktop.
  static std::optional<NotificationIDs> IDs() { return std::nullopt; }

  static NotificationManagerImpl& Instance() { return instance(); }
};

}  // namespace cragway
