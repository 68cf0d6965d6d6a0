/*
 * Holds one language's texts as a key-to-text table and replaces that table whole when the
 * language changes. Awake reads the manifest first, because it supplies both the default code and
 * the cultures that later lookups and switches are checked against, and then loads the default
 * table. Locale names from the system are turned into culture codes by static helpers that need no
 * instance.
 */
#include "services/LanguageService.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/AppHelper.h"
#include "engine/core/Application.h"
#include "engine/core/AssetFiles.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Services.h"
#include "engine/storage/Files.h"

namespace cragway {

using engine::Log;

ENGINE_REGISTER_COMPONENT(LanguageService)

namespace {

// The parsed file is shared while the file is unchanged (each world's
// service reads it again at its start). Only a regular file of bounded size
// is read.
std::shared_ptr<const nlohmann::json> ReadTextResource(const std::string& name) {
  std::optional<engine::FileStamp> now;
  const std::string path = engine::AssetFiles::Resolve("text/" + name + ".json", now);
  // A missing file and a parse error both end in a log line and nullptr, so callers have a single
  // failure to check.
  try {
    if (auto doc = engine::AssetFiles::ReadJson(path, now)) return doc;
    Log::Error("Text resource " + name + " could not be read: " + path + ": not found");
  } catch (const std::exception& e) {
    Log::Error("Text resource " + name + " could not be read: " + e.what());
  }
  return nullptr;
}

}  // namespace

LanguageService& LanguageService::Instance() { return engine::Services::Get<LanguageService>(); }

engine::Ref<LanguageService> LanguageService::BuiltIn() {
  engine::GameObject* host = engine::GameObject::Create("LanguageService");
  engine::GameObject::DontDestroyOnLoad(host);
  return host->AddComponent<LanguageService>();
}

void LanguageService::Awake() {
  LoadManifest();
  // Without a readable default table texts_ stays empty and lookups give empty strings; the start
  // goes on.
  if (auto table = LoadTextTable(defaultCode_)) texts_ = std::move(*table);
  for (const Culture& c : cultures_)
    if (c.code == defaultCode_) culture_ = c;
  // When the manifest does not list the default, its code also stands in for both names.
  if (culture_.code.empty()) culture_ = {defaultCode_, defaultCode_, defaultCode_};
}

void LanguageService::LoadManifest() {
  cultures_.clear();
  std::shared_ptr<const nlohmann::json> manifest = ReadTextResource("languages");
  if (!manifest || !manifest->is_object()) return;
  // A malformed code skips only its own entry. A missing "languages" list or an entry without a
  // string "code" throws instead and ends the reading, keeping the cultures added before it.
  try {
    defaultCode_ = manifest->value("default", std::string("en"));
    for (const auto& entry : manifest->at("languages")) {
      Culture c{entry.at("code").get<std::string>(), entry.value("englishName", std::string()),
                entry.value("nativeName", std::string())};
      if (!IsValidCode(c.code)) {
        Log::Error("Language list: '" + c.code + "' is not a culture code");
        continue;
      }
      cultures_.push_back(std::move(c));
    }
  } catch (const std::exception& e) {
    Log::Error(std::string("Language list could not be read: ") + e.what());
  }
}

std::string LanguageService::GetTextValue(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

bool LanguageService::IsLanguageSupported(const std::string& code) const {
  for (const Culture& c : cultures_)
    if (c.code == code) return true;
  return false;
}

std::optional<Culture> LanguageService::GetDeviceCultureIfSupported() const {
  const std::string code = DeviceCultureCode();
  // The match is exact and against the manifest's list; the table itself is not opened here.
  for (const Culture& c : cultures_)
    if (c.code == code) return c;
  return std::nullopt;
}

void LanguageService::ChangeLanguage(const std::string& code) {
  const Culture* culture = nullptr;
  for (const Culture& c : cultures_)
    if (c.code == code) culture = &c;
  if (!culture) {
    Log::Warning("Language not supported: " + code);
    return;
  }
  // Loaded before any member changes, so a failure leaves the old texts and culture in step.
  std::optional<TextTable> table = LoadTextTable(code);
  if (!table) return;
  texts_ = std::move(*table);
  culture_ = *culture;
  // Raised last, since listeners read the new texts and culture back from this service.
  onChangeLanguage.Invoke(*this);
}

bool LanguageService::IsValidCode(const std::string& code) {
  if (code.empty() || code.size() > 16) return false;
  // The cast is needed because isalnum is undefined for negative char values, which UTF-8 bytes
  // can be.
  for (char ch : code)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') return false;
  // The first character must be a letter: "zh-Hans" passes, "-en" and "1a" do not.
  return std::isalpha(static_cast<unsigned char>(code.front())) != 0;
}

std::optional<TextTable> LanguageService::LoadTextTable(const std::string& code) {
  if (!IsValidCode(code)) {
    Log::Error("Text table refused: '" + code + "' is not a culture code");
    return std::nullopt;
  }
  std::shared_ptr<const nlohmann::json> j = ReadTextResource(code);
  if (!j) return std::nullopt;
  if (!j->is_object()) {
    Log::Error("Text table " + code + " is not a map of texts");
    return std::nullopt;
  }
  TextTable table;
  // Entries that are not strings are dropped, so their keys later look the same as missing ones.
  for (const auto& [key, value] : j->items())
    if (value.is_string()) table[key] = value.get<std::string>();
  return table;
}

std::string LanguageService::CultureCodeOfLocale(const std::string& locale) {
  std::string language = AppHelper::LanguageOfLocale(locale);
  if (language != "zh") return language;
  // Traditional characters in Taiwan, Hong Kong and Macau, or when the locale
  // names the script; simplified everywhere else.
  for (const char* mark : {"_TW", "_HK", "_MO", "-TW", "-HK", "-MO", "Hant"})
    if (locale.find(mark) != std::string::npos) return "zh-Hant";
  return "zh-Hans";
}

std::string LanguageService::DeviceCultureCode() {
  // The operating system's language; for Chinese the locale also decides the script.
  std::string language = AppHelper::PreferredLanguage();
  if (language != "zh") return language;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // An empty variable counts as unset. The first filled one decides even if it names another
    // language, whose code is then returned.
    const char* value = std::getenv(name);
    if (value && *value) return CultureCodeOfLocale(value);
  }
  return "zh-Hans";
}

}  // namespace cragway
