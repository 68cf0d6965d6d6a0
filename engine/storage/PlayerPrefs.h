// Key-value settings store: integers, floats and texts under text keys, kept
// in "prefs.json" in the persistent data directory. Changes stay in memory
// until Save, which replaces the file atomically. A damaged store is logged,
// moved aside as "prefs.json.damaged-<unix time>" and read as empty; one
// that cannot be opened is logged, read as empty and never saved over.
#pragma once

#include <string>

namespace engine {

class PlayerPrefs {
 public:
  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the store; a failure is logged, the values stay in memory.
  static void Save();

  // Forgets what is in memory and reads the store again on next use (a new
  // data directory, or a simulated restart in tests).
  static void Reload();
  // The store as JSON (for support dumps).
  static std::string DumpJson();
  static std::string FilePath();
};

}  // namespace engine
