/*
 * Stores the flag that the player was asked about notifications and, while the game runs, decides
 * when to announce the free gift. Prompt brings the component up through instance() even when the
 * flag is already set, and writes the flag just the first time. Awake has to come before Update
 * and NotifyFreeGift, since both use the notifications_ it creates.
 */
#include "services/NotificationManager.h"

#include "core/GameManager.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/storage/PlayerPrefs.h"
#include "services/Localization.h"

namespace cragway {

bool NotificationManager::HasPrompted() { return engine::PlayerPrefs::GetInt(HasPromptedKey, 0) == 1; }

void NotificationManager::Prompt() {
  instance();
  if (!HasPrompted()) {
    engine::PlayerPrefs::SetInt(HasPromptedKey, 1);
    engine::PlayerPrefs::Save();
  }
}

void NotificationManagerImpl::Awake() { notifications_ = std::make_unique<DesktopNotifications>(); }

bool NotificationManagerImpl::NotifyFreeGift() {
  return notifications_->Notify(Localization::GetText("notification.freeGiftTitle"),
                                Localization::GetText("notification.freeGiftText"));
}

void NotificationManagerImpl::Update() {
  notifications_->Poll();
  const bool focused = engine::Application::isFocused();
  // Acts only on the frame the focus returns; wasFocused_ starts true, so a focused start closes
  // nothing.
  if (focused && !wasFocused_) notifications_->CloseLast();
  wasFocused_ = focused;
  const double now = engine::Time::realtimeSinceStartup();
  // The first look is never delayed: checked_ is still false then, and that look merely records
  // wasReady_.
  if (checked_ && now < nextCheck_) return;
  nextCheck_ = now + kCheckInterval;
  const bool ready = GameManager::freeGiftWaitTime() == 0;
  // Only the moment the gift becomes ready counts, and only while the
  // player is elsewhere; a gift ready at start is in the menu already.
  if (checked_ && ready && !wasReady_ && !engine::Application::isFocused()) NotifyFreeGift();
  wasReady_ = ready;
  checked_ = true;
}

ENGINE_REGISTER_COMPONENT(NotificationManagerImpl)

}  // namespace cragway
