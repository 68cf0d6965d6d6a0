/*
 * Keeps switches as integers and message marks as strings in engine::PlayerPrefs; a mark's value
 * is the version that showed the message.
 */
#include "core/PlayerPrefsHelper.h"

#include "engine/core/Application.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {

using engine::PlayerPrefs;

// A stored 2 reads as false even when defaultValue is true.
bool PlayerPrefsHelper::GetBool(const std::string& key, bool defaultValue) {
  return PlayerPrefs::GetInt(key, defaultValue ? PlayerPrefsKeys::True : PlayerPrefsKeys::False) ==
         PlayerPrefsKeys::True;
}

void PlayerPrefsHelper::SetMessageShown(const std::string& tag) {
  PlayerPrefs::SetString(PlayerPrefsKeys::MessagePrefix + tag, engine::Application::version());
  PlayerPrefs::Save();
}

bool PlayerPrefsHelper::IsMessageShown(const std::string& tag, bool anyVersion) {
  std::string shown = PlayerPrefs::GetString(PlayerPrefsKeys::MessagePrefix + tag, "");
  // Without this check an absent mark would count as shown whenever anyVersion is true.
  if (shown.empty()) return false;
  return anyVersion || shown == engine::Application::version();
}

}  // namespace cragway
