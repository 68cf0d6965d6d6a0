#pragma once

// The notification service. A desktop has no push service, so the game is
// never subscribed to one; instead, while the game runs without the focus,
// a local notification says when the free gift becomes ready; it is taken
// off the screen when the player comes back.

#include <memory>

#include "engine/core/Component.h"
#include "services/DesktopNotifications.h"

namespace cragway {

class NotificationManagerImpl : public engine::Component {
  ENGINE_COMPONENT(NotificationManagerImpl)

 public:
  // Seconds of real time between two looks at the free gift.
  static constexpr double kCheckInterval = 1.0;

  void Awake() override;
  void Update() override;

  // Tells the player the free gift is ready (the texts in the game's
  // language); false when no notification can be shown.
  bool NotifyFreeGift();
  DesktopNotifications& notifications() { return *notifications_; }

 private:
  std::unique_ptr<DesktopNotifications> notifications_;
  double nextCheck_ = 0;
  bool wasReady_ = false;
  bool checked_ = false;
  bool wasFocused_ = true;
};

}  // namespace cragway
