#pragma once

// Names and rules of the player's switches and message marks in the
// settings store (engine::PlayerPrefs). Switches are integers, 1 = on.

#include <string>

namespace cragway {

struct PlayerPrefsKeys {
  static constexpr int True = 1;
  static constexpr int False = 0;

  static constexpr const char* GhostEnabled = "GhostEnabled";                  // absent = on
  static constexpr const char* ShadowsEnabled = "ShadowsEnabled";              // absent = on
  static constexpr const char* InvertedAcceleration = "InvertedAcceleration";  // absent = off
  static constexpr const char* InvertedTilt = "InvertedTilt";                  // absent = off
  static constexpr const char* RatePromptTag = "RatePrompt";
  static constexpr const char* ReorderedAlertTag = "ReorderedAlert";

  // Further keys of the same store.
  static constexpr const char* LastVehicle = "last_vehicle";  // identifier of the last selected vehicle
  static constexpr const char* LastWorld = "last_world";      // world of the last selected level
  static constexpr const char* LeaderboardScope = "leaderboardScope";
  static constexpr const char* Language = "language";
  static constexpr const char* MusicOn = "music_on";  // absent = on
  static constexpr const char* SfxOn = "sfx_on";      // absent = on
  // Prefix of the per-tag "message shown" marks.
  static constexpr const char* MessagePrefix = "Message-";
};

class PlayerPrefsHelper {
 public:
  // True only when the stored integer is exactly 1; absent reads as the default.
  static bool GetBool(const std::string& key, bool defaultValue);
  // Marks the message as shown in the running version and writes the store at once.
  static void SetMessageShown(const std::string& tag);
  // Whether the message was shown: in any version, or (anyVersion false) in the running one.
  static bool IsMessageShown(const std::string& tag, bool anyVersion);
};

}  // namespace cragway
