// The game's text tables: every key the code, the scenes, the templates and
// the catalog use has an English text, and every language has them all.
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "services/LanguageService.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

namespace fs = std::filesystem;

// Gathers text keys from the sources by regex, from scene and template JSON, and from catalog
// names, then looks them up in the tables that LanguageService loads. The root is two levels above
// the fixtures path, so /x/tests/fixtures gives /x, and the other paths hang from it. Keys travel
// in maps from key to the place of use, which serves only the failure message. One test merges the
// scanned and composed keys and checks them against English; the other takes en.json as the
// reference for each language in languages.json.
fs::path SourceRoot() { return fs::path(CRAGWAY_TEST_FIXTURES).parent_path().parent_path(); }

// A file that cannot be opened yields an empty string: the scans then find nothing in it, whereas
// ReadJson throws, since empty text is not valid JSON.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

nlohmann::json ReadJson(const fs::path& p) { return nlohmann::json::parse(ReadFile(p)); }

// Literal keys handed to the localization in code ("GetText("abbr.m")",
// "Localized("hud.fuel", ...)") and in data ("localizedKey": "...").
std::map<std::string, std::string> UsedKeys() {
  // emplace keeps the first place found for a key, so a key used in ten files is reported with one
  // of them.
  std::map<std::string, std::string> keys;  // key -> where
  // The closing [,)] accepts a literal only when it is the whole first argument: GetText("abbr.m")
  // matches, GetText("world." + id) does not. The re delimiter is needed because the pattern
  // itself contains )", which would end a plain raw string.
  const std::regex call(R"re((?:GetText|GetUppercasedText|Localized|Localize)\(\s*"([^"\\]+)"\s*[,)])re");
  const std::regex field(R"re("localizedKey"\s*:\s*"([^"\\]+)")re");
  const fs::path root = SourceRoot();
  for (const char* dir : {"app", "core", "level", "vehicles", "world", "ghosts", "online", "ads", "menus", "services"}) {
    // Without this check the iterator would throw on a missing folder.
    if (!fs::is_directory(root / dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      const auto ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = ReadFile(e.path());
      // The matches point into text, so it has to be a named string that outlives the loop.
      for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m)
        keys.emplace((*m)[1], e.path().lexically_relative(root).string());
    }
  }
  for (const char* dir : {"assets/scenes", "assets/templates"}) {
    if (!fs::is_directory(root / dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      if (e.path().extension() != ".json") continue;
      const std::string text = ReadFile(e.path());
      for (std::sregex_iterator m(text.begin(), text.end(), field), end; m != end; ++m)
        keys.emplace((*m)[1], e.path().lexically_relative(root).string());
    }
  }
  // Left at its default the key shows itself, on purpose.
  keys.erase("INSERT_KEY_HERE");
  return keys;
}

// Keys composed from catalog identifiers and the ride's end reasons.
std::map<std::string, std::string> ComposedKeys() {
  std::map<std::string, std::string> keys;
  const fs::path root = SourceRoot();
  const nlohmann::json settings = ReadJson(root / "assets/catalog/GameSettings.json");
  for (const auto& world : settings.at("worlds"))
    keys.emplace("world." + world.at("identifier").get<std::string>(), "catalog world");
  // The file stem is the identifier: x.json yields vehicle.x and vehicle.x.description. Subfolders
  // are not entered.
  for (const auto& e : fs::directory_iterator(root / "assets/catalog/Vehicles")) {
    if (e.path().extension() != ".json") continue;
    const std::string id = e.path().stem().string();
    keys.emplace("vehicle." + id, "catalog vehicle");
    keys.emplace("vehicle." + id + ".description", "catalog vehicle");
  }
  // These reasons and the units below are listed by hand; a new one is checked only once it is
  // added here or appears as a literal in a scanned call.
  for (const char* reason : {"finish", "crash", "fuel", "user"}) keys.emplace(std::string("gameover.reason.") + reason, "end reason");
  for (const char* unit : {"abbr.day", "abbr.hour", "abbr.minute", "abbr.second"}) keys.emplace(unit, "durations");
  return keys;
}

std::vector<std::string> Languages() {
  std::vector<std::string> codes;
  const nlohmann::json list = ReadJson(SourceRoot() / "assets/text/languages.json");
  for (const auto& l : list.at("languages"))
    codes.push_back(l.at("code").get<std::string>());
  return codes;
}

TEST(TextTablesTest, EveryKeyInUseHasAnEnglishText) {
  auto english = LanguageService::LoadTextTable("en");
  // ASSERT leaves the test here, before the empty optional could be dereferenced below.
  ASSERT_TRUE(english.has_value());
  auto used = UsedKeys();
  // Checked before the merge, because the composed keys would hide a scan that matched nothing.
  EXPECT_FALSE(used.empty()) << "the scan found no keys at all";
  auto composed = ComposedKeys();
  // merge moves over only keys not yet present, so a key in both maps keeps the place the scan
  // found.
  used.merge(composed);
  for (const auto& [key, where] : used) {
    auto it = english->find(key);
    EXPECT_TRUE(it != english->end() && !it->second.empty()) << "\"" << key << "\" (" << where << ") has no English text";
  }
}

TEST(TextTablesTest, EveryLanguageHasEveryTextWithItsPlaceholders) {
  const nlohmann::json en = ReadJson(SourceRoot() / "assets/text/en.json");
  const std::vector<std::string> codes = Languages();
  for (const char* required : {"en", "de", "fr", "es", "pt", "ja", "zh-Hans", "zh-Hant", "hi"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), required), codes.end()) << required << " is not offered";
  // Matches {0} or {12}, but not {} or {0:00}.
  const std::regex placeholder(R"(\{\d+\})");
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    auto table = LanguageService::LoadTextTable(code);
    // A failed ASSERT ends the whole test, so the languages after this one go unchecked in that
    // run.
    ASSERT_TRUE(table.has_value());
    // Surplus keys show up only here, as the loop below walks the English keys alone.
    EXPECT_EQ(table->size(), en.size());
    for (const auto& [key, value] : en.items()) {
      auto it = table->find(key);
      ASSERT_NE(it, table->end()) << key << " is missing";
      EXPECT_FALSE(it->second.empty()) << key;
      const std::string english = value.get<std::string>();
      // Sets ignore order and repetition: a translation may turn "{0} of {1}" into "{1}: {0}", but
      // may not drop or add a number.
      std::set<std::string> want, got;
      for (std::sregex_iterator m(english.begin(), english.end(), placeholder), end; m != end; ++m) want.insert(m->str());
      for (std::sregex_iterator m(it->second.begin(), it->second.end(), placeholder), end; m != end; ++m) got.insert(m->str());
      EXPECT_EQ(got, want) << key;
    }
  }
}

}  // namespace
}  // namespace cragway::test
