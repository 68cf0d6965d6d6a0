/*
 * Keeps settings in one in-memory map that is filled from the JSON file on first use. Reads,
 * changes and Save go through Loaded, which triggers Load once; the map reaches the disk only
 * through Save. Load decides whether a problem file is moved aside or kept, and in the latter case
 * blocks Save through keepFile. Reload resets that state, so the next access reads the file again.
 * The store has no lock of its own.
 */
#include "engine/storage/PlayerPrefs.h"

#include <ctime>
#include <map>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"

namespace engine {
namespace {

using Value = std::variant<int, float, std::string>;

// `loaded` means that a read was attempted, not that it succeeded.
struct Store {
  bool loaded = false;
  bool keepFile = false;  // the file is there but could not be read: never save over it
  std::map<std::string, Value> values;
};

Store& TheStore() {
  static Store s;
  return s;
}

// File form: {"version": 1, "values": {"key": {"int": 1} | {"float": 0.5} | {"text": "x"}}}
void Load(Store& s) {
  // Set before reading, so a failed load is not repeated, nor logged again, on each access.
  s.loaded = true;
  s.keepFile = false;
  s.values.clear();
  std::string path = PlayerPrefs::FilePath();
  if (!files::Exists(path)) return;
  std::string text;
  try {
    text = files::ReadText(path);
  } catch (const IOError& e) {
    Log::Error("Settings store " + path + " cannot be read (" + e.what() +
               "); starting empty and leaving the file as it is");
    s.keepFile = true;
    return;
  }
  try {
    auto j = nlohmann::json::parse(text);
    const auto& vals = j.at("values");
    // Thrown into the handler below, so a wrong shape is treated like a syntax error or a missing
    // "values".
    if (!vals.is_object()) throw std::runtime_error("values is not a map");
    for (auto it = vals.begin(); it != vals.end(); ++it) {
      const auto& v = it.value();
      // An entry of an unexpected form is skipped alone; the rest of the store still loads.
      if (!v.is_object() || v.size() != 1) continue;
      // The tag decides the type, so {"float": 1} comes back as a float although its number is
      // written as an integer.
      if (v.contains("int") && v["int"].is_number_integer()) s.values[it.key()] = v["int"].get<int>();
      else if (v.contains("float") && v["float"].is_number()) s.values[it.key()] = v["float"].get<float>();
      else if (v.contains("text") && v["text"].is_string()) s.values[it.key()] = v["text"].get<std::string>();
    }
  } catch (const std::exception& e) {
    // Drops entries taken before the error, so a damaged file gives an empty store rather than
    // part of one.
    s.values.clear();
    try {
      std::string aside = files::MoveAside(path, static_cast<int64_t>(std::time(nullptr)));
      Log::Error("Settings store " + path + " is damaged (" + e.what() + "); moved to " + aside + ", starting empty");
    } catch (const IOError& moveError) {
      Log::Error("Settings store " + path + " is damaged (" + e.what() + ") and cannot be moved aside (" +
                 moveError.what() + "); starting empty and leaving the file as it is");
      // The damaged file still has its original name, so a later Save would overwrite it.
      s.keepFile = true;
    }
  }
}

Store& Loaded() {
  Store& s = TheStore();
  if (!s.loaded) Load(s);
  return s;
}

// Each value is wrapped in an object naming its type, which lets Load restore an int and a float
// as different types.
nlohmann::json ToJson(const Store& s) {
  nlohmann::json vals = nlohmann::json::object();
  for (const auto& [k, v] : s.values) {
    if (auto* i = std::get_if<int>(&v)) vals[k] = {{"int", *i}};
    else if (auto* f = std::get_if<float>(&v)) vals[k] = {{"float", *f}};
    else vals[k] = {{"text", std::get<std::string>(v)}};
  }
  return {{"version", 1}, {"values", vals}};
}
}  // namespace

std::string PlayerPrefs::FilePath() { return files::Join(Application::persistentDataPath(), "prefs.json"); }

// Replaces an existing value whatever its type; after SetInt on a key that held a text, GetString
// returns its default.
void PlayerPrefs::SetInt(const std::string& key, int value) { Loaded().values[key] = value; }

// The default also covers a key that holds another type: a stored float 2.0 is not converted to 2.
int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
  auto& v = Loaded().values;
  auto it = v.find(key);
  if (it == v.end()) return defaultValue;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return defaultValue;
}

void PlayerPrefs::SetFloat(const std::string& key, float value) { Loaded().values[key] = value; }

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  auto& v = Loaded().values;
  auto it = v.find(key);
  if (it == v.end()) return defaultValue;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return defaultValue;
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Loaded().values[key] = value; }

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  auto& v = Loaded().values;
  auto it = v.find(key);
  if (it == v.end()) return defaultValue;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return defaultValue;
}

bool PlayerPrefs::HasKey(const std::string& key) { return Loaded().values.count(key) != 0; }
void PlayerPrefs::DeleteKey(const std::string& key) { Loaded().values.erase(key); }
void PlayerPrefs::DeleteAll() { Loaded().values.clear(); }

// Writes the whole map, not just the changes. Asking Loaded first matters: it reads the existing
// file before keepFile is tested, even if no setting was used yet.
void PlayerPrefs::Save() {
  std::string path = FilePath();
  if (Loaded().keepFile) return;  // said once, when it was read
  try {
    files::WriteAtomic(path, ToJson(Loaded()).dump(1));
  } catch (const IOError& e) {
    Log::Error(std::string("Cannot save settings: ") + e.what());
  }
}

// Changes not yet saved are lost. The path is worked out anew on each use, so after a change of
// data directory this keeps the old directory's values out of the new one.
void PlayerPrefs::Reload() {
  TheStore().loaded = false;
  TheStore().keepFile = false;
  TheStore().values.clear();
}

// Gives only the "values" object, without the version, and includes unsaved changes.
std::string PlayerPrefs::DumpJson() { return ToJson(Loaded())["values"].dump(2); }

}  // namespace engine
