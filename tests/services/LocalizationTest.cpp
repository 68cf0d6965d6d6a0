// Localized texts over small text tables written for each test: fallback,
// language choice and storage, the Hindi display step, culture upper-casing
// and the localized labels.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/GameServices.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/TextMesh.h"
#include "engine/render/text/TextShaper.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Text.h"
#include "services/DevanagariDisplay.h"
#include "services/ExtendedLanguageManager.h"
#include "services/LanguageService.h"
#include "services/Localization.h"
#include "level/LevelSummary.h"
#include "services/LocalizedText.h"
#include "services/StringExtensions.h"
#include "tests/support/TestEnvironment.h"

using namespace engine;

namespace cragway::test {
namespace {

// Sets a locale variable for the test's duration.
class ScopedLocale {
 public:
  // All three variables are cleared before LC_ALL alone is set, so the given value is the only
  // locale hint left in the environment. A null value leaves the three unset, as on a system
  // without a locale.
  explicit ScopedLocale(const char* value) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = std::getenv(name);
      // The empty optional records that the variable was not set at all, which differs from being
      // set to an empty string. The destructor needs that difference to unset the one and restore
      // the other. The value is copied here because the pointer from getenv may not outlive the
      // unsetenv below.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(name);
    }
    if (value) setenv("LC_ALL", value, 1);
  }
  ~ScopedLocale() {
    // LC_ALL is among the saved names, so this also undoes the value set by the constructor.
    // Scopes may nest, as a test's own locale does inside the fixture's, as long as the inner one
    // ends first.
    for (auto& [name, value] : saved_) value ? (void)setenv(name, value->c_str(), 1) : (void)unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The text holds both cases that the display step is about: the vowel sign in "कि" and the reph in
// "र्ण". A reordering of the stored characters would make the comparisons with this constant fail.
constexpr const char* kHindiGreeting = "नमस्ते, किसी को पूर्ण";

class LocalizationTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The chosen language is kept in the settings store, so a value left by an earlier test would
    // decide the language this one starts with.
    PlayerPrefs::DeleteAll();
    // The process id gives test processes that run side by side separate directories, so one
    // cannot remove the tables another is reading.
    dir_ = std::filesystem::temp_directory_path() / ("cragway-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "text");
    // This list decides which languages are supported. Tests rely on "xx" and Japanese being
    // absent from it.
    Write("languages", R"({"default": "en", "languages": [
      {"code": "en", "englishName": "English", "nativeName": "English"},
      {"code": "de", "englishName": "German", "nativeName": "Deutsch"},
      {"code": "hi", "englishName": "Hindi", "nativeName": "हिन्दी"},
      {"code": "tr", "englishName": "Turkish", "nativeName": "Türkçe"}]})");
    // "only.en" is in this table and in no other, which makes it the probe for the English
    // fallback.
    Write("en", R"({"greeting": "Hello", "only.en": "English only", "abbr.minute": "min", "abbr.second": "sec",
                    "word": "istanbul"})");
    // "empty" is present with an empty text, so a lookup that finds the key still has nothing to
    // show. "only.en" is left out on purpose for the fallback.
    Write("de", R"({"greeting": "Hallo", "empty": "", "abbr.minute": "Min", "abbr.second": "Sek", "word": "Straße"})");
    Write("hi", std::string(R"({"greeting": ")") + kHindiGreeting + R"("})");
    Write("tr", R"({"greeting": "Merhaba", "word": "istanbul", "world.hills": "iç tepeler", "abbr.m": "m"})");
    // Tables are looked up in the "text" directory below this path. It is set before the test body
    // runs, so the first use of the language service already finds them.
    Application::setAssetsPath(dir_.string());
  }
  // The world goes first, while the tables still exist. The path and the stored settings are then
  // put back so that the next test does not inherit them.
  void TearDown() override {
    WorldTest::TearDown();
    Application::setAssetsPath("");
    PlayerPrefs::DeleteAll();
    std::filesystem::remove_all(dir_);
  }
  // An existing file is replaced whole. The stream is a temporary that closes at the end of the
  // statement, so the text is on disk before the next line can read it.
  void Write(const std::string& name, const std::string& json) {
    std::ofstream(dir_ / "text" / (name + ".json")) << json;
  }
  // A fresh run: the world emptied (services gone), the settings store kept.
  void Restart() { Runtime::Reset(); }

  std::filesystem::path dir_;
  // As a member it is set before SetUp runs and restored after TearDown. The device language is
  // therefore English in each test, whatever the machine uses, unless the test opens a locale
  // scope of its own.
  ScopedLocale locale_{"en_US.UTF-8"};
};

TEST_F(LocalizationTest, TextTablesFollowTheirFilesAndReportBrokenOnesAsBefore) {
  auto table = LanguageService::LoadTextTable("de");
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)["greeting"], "Hallo");
  Write("de", R"({"greeting": "Guten Tag"})");
  Restart();
  table = LanguageService::LoadTextTable("de");
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)["greeting"], "Guten Tag") << "an edited file is read again";
  // The first version of the file had "word" and the new one does not. A zero count shows that the
  // old table was replaced and not merged with the new one.
  EXPECT_EQ(table->count("word"), 0u);

  // The expected reason is taken from the JSON library itself by parsing the same broken text, so
  // the comparison does not depend on how the library words its message.
  std::string parseError;
  try {
    nlohmann::json ignored = nlohmann::json::parse("{broken");
    parseError = ignored.dump();
  } catch (const std::exception& e) {
    parseError = e.what();
  }
  Write("de", "{broken");
  for (int round = 0; round < 2; ++round) {  // reported at every read, not once
    // Each round has its own capture, so the count of one entry applies to that round alone. With
    // a single capture a report made only in the first round could pass.
    LogCapture log;
    EXPECT_FALSE(LanguageService::LoadTextTable("de"));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, "Text resource de could not be read: " + parseError);
  }
  std::filesystem::remove(dir_ / "text" / "de.json");
  LogCapture log;
  EXPECT_FALSE(LanguageService::LoadTextTable("de"));
  EXPECT_TRUE(log.contains(LogLevel::Error, "Text resource de could not be read: ")) << "a missing file is reported";
}

TEST_F(LocalizationTest, MissingTextsFallBackToEnglishThenToTheKey) {
  Localization::SetLanguage("de");
  ASSERT_EQ(Localization::Language(), "de");
  struct Case {
    const char* key;
    const char* text;
    const char* upper;
  };
  // "empty" shows that an empty German text counts as missing; English lacks the key too, so the
  // key itself comes back. Upper-casing runs after the fallback, which is why "missing.key" gives
  // "MISSING.KEY".
  for (const Case& c : {Case{"greeting", "Hallo", "HALLO"}, Case{"only.en", "English only", "ENGLISH ONLY"},
                        Case{"empty", "empty", "EMPTY"}, Case{"missing.key", "missing.key", "MISSING.KEY"},
                        Case{"INSERT_KEY_HERE", "INSERT_KEY_HERE", "INSERT_KEY_HERE"}}) {
    EXPECT_EQ(Localization::GetText(c.key), c.text) << c.key;
    EXPECT_EQ(Localization::GetUppercasedText(c.key), c.upper) << c.key;
  }
  // The raw forms have no fallback.
  EXPECT_EQ(StringExtensions::Localize("only.en"), "");
  EXPECT_EQ(ExtendedLanguageManager::GetUppercasedTextValue(LanguageService::Instance(), "only.en"), "");
}

TEST_F(LocalizationTest, OnlyANewSupportedLanguageIsStoredAndAnnounced) {
  int events = 0;
  LanguageService::Instance().onChangeLanguage.AddListener([&](LanguageService&) { ++events; });
  // The listener was added before this line, so the event count below also covers whatever the
  // start of the language service announces.
  ASSERT_EQ(Localization::Language(), "en");

  Localization::SetLanguage("en");  // already loaded
  Localization::SetLanguage("xx");  // not supported
  Localization::SetLanguage("");
  EXPECT_EQ(events, 0);
  // Neither the language taken at the start nor a refused one may leave a stored choice. Otherwise
  // a later change of the device's language would be hidden by it.
  EXPECT_FALSE(PlayerPrefs::HasKey(LocalizationImpl::key));

  Localization::SetLanguage("de");
  EXPECT_EQ(events, 1);
  EXPECT_EQ(Localization::GetText("greeting"), "Hallo");
  PlayerPrefs::Reload();  // saved at once
  EXPECT_EQ(PlayerPrefs::GetString(LocalizationImpl::key), "de");
}

TEST_F(LocalizationTest, StartTakesTheStoredLanguageElseTheDevices) {
  struct Case {
    const char* stored;
    const char* device;
    const char* loaded;
    const char* storedAfter;
  };
  // Each row gives the stored choice, the device locale, the language that must load and what the
  // store holds afterwards. For "de_AT.UTF-8" the region and encoding drop away, "de" is in the
  // list, and it is both loaded and stored.
  for (const Case& c : {Case{"", "en_GB.UTF-8", "en", ""},         // the service's own: nothing stored
                        Case{"", "de_AT.UTF-8", "de", "de"},       // the device's: switched and stored
                        Case{"", "ja_JP.UTF-8", "en", ""},         // no table for it
                        Case{"hi", "de_DE.UTF-8", "hi", "hi"},     // the player's choice wins
                        Case{"xx", "de_DE.UTF-8", "en", "xx"},     // unsupported: ignored, left alone
                        Case{"../en", "C", "en", "../en"}}) {      // not a culture code
    SCOPED_TRACE(std::string(c.stored) + " / " + c.device);
    ScopedLocale device(c.device);
    // The order matters: services are dropped, the store is emptied and filled, and only then does
    // Language() start the service again, which reads the new locale and store.
    Restart();
    PlayerPrefs::DeleteAll();
    // An empty entry means that the key is absent, not that an empty text is stored. GetString
    // gives an empty text for an absent key, which matches the empty last column.
    if (*c.stored) PlayerPrefs::SetString(LocalizationImpl::key, c.stored);
    EXPECT_EQ(Localization::Language(), c.loaded);
    EXPECT_EQ(PlayerPrefs::GetString(LocalizationImpl::key), c.storedAfter);
  }
}

TEST_F(LocalizationTest, HindiTextPassesTheDisplayStepUnchangedAndIsShaped) {
  Localization::SetLanguage("hi");
  ASSERT_EQ(Localization::Language(), "hi");
  EXPECT_EQ(Localization::GetText("greeting"), kHindiGreeting);
  EXPECT_EQ(DevanagariDisplay::Fix(kHindiGreeting), kHindiGreeting);
  // A text missing in Hindi comes from English.
  EXPECT_EQ(Localization::GetText("only.en"), "English only");

  // The shaper does what the step would do for a plain renderer: the vowel
  // sign of "कि" is drawn before its consonant, the reph of "र्क" after it.
  ASSERT_TRUE(text::FontsAvailable());
  text::TextStyle style;
  // The bare consonant gives the glyph to look for in the two longer clusters. The test compares
  // glyph ids with it, so it holds no numbers that belong to one font.
  const auto ka = text::Shape("क", style);
  const auto ki = text::Shape("कि", style);
  const auto rka = text::Shape("र्क", style);
  ASSERT_EQ(ka.glyphs.size(), 1u);
  // Two characters give two glyphs. The second equals the bare consonant, so the vowel sign, typed
  // after it, has moved in front.
  ASSERT_EQ(ki.glyphs.size(), 2u);
  EXPECT_NE(ki.glyphs[0].glyph, ka.glyphs[0].glyph);
  EXPECT_EQ(ki.glyphs[1].glyph, ka.glyphs[0].glyph);
  // Three characters, ra, virama and ka, become two glyphs: the consonant first, then the reph
  // that ra and virama merged into.
  ASSERT_EQ(rka.glyphs.size(), 2u);
  EXPECT_EQ(rka.glyphs[0].glyph, ka.glyphs[0].glyph);
}

TEST_F(LocalizationTest, UpperCasingFollowsTheCulture) {
  struct Case {
    const char* value;
    const char* code;
    const char* upper;
  };
  // Turkish pairs i with İ and ı with I, while other languages turn i into I. "ß" becomes two
  // letters, so a result can be longer than its input. Devanagari has no case and stays as it is,
  // and an unusable code still gets plain upper-casing.
  for (const Case& c : {Case{"i", "tr", "İ"}, Case{"istanbul", "tr", "İSTANBUL"}, Case{"ı", "tr", "I"},
                        Case{"i", "en", "I"}, Case{"Straße", "de", "STRASSE"}, Case{"कि", "hi", "कि"},
                        Case{"abc", "not a code!", "ABC"}})
    EXPECT_EQ(ExtendedLanguageManager::ToUpper(c.value, c.code), c.upper) << c.value << " in " << c.code;

  LanguageService& service = LanguageService::Instance();
  EXPECT_EQ(ExtendedLanguageManager::ToUpper(service, std::nullopt), std::nullopt);
  Localization::SetLanguage("tr");
  EXPECT_EQ(Localization::GetUppercasedText("word"), "İSTANBUL");
  EXPECT_EQ(ExtendedLanguageManager::ToUpper(service, std::optional<std::string>("i")), "İ");
  // English fallback and key texts are upper-cased by the loaded culture too.
  EXPECT_EQ(Localization::GetUppercasedText("only.en"), "ENGLİSH ONLY");
}

TEST_F(LocalizationTest, LocalizedLabelsFollowTheLanguage) {
  GameObject* ui = GameObject::Create("Label");
  ui->AddComponent<Text>();
  auto* label = ui->AddComponent<LocalizedText>();
  label->localizedKey = "greeting";
  // The key was set after the component had been added to an active object, so the handler is
  // called by hand to make the label read it.
  label->OnLanguageChanged(*label->language);
  GameObject* world = GameObject::Create("Sign");
  // The object stays inactive until key and upper-casing are set, so the label sees both when it
  // is activated and needs no call by hand.
  world->SetActive(false);
  world->AddComponent<TextMesh>();
  auto* sign = world->AddComponent<LocalizedText>();
  sign->localizedKey = "greeting";
  sign->upperCase = true;
  world->SetActive(true);
  GameObject* unset = GameObject::Create("Unset");
  unset->AddComponent<Text>();
  unset->AddComponent<LocalizedText>();

  EXPECT_EQ(ui->GetComponent<Text>()->text(), "Hello");
  EXPECT_EQ(world->GetComponent<TextMesh>()->text(), "HELLO");
  // A label without a key shows its default key as text, since no table contains it.
  EXPECT_EQ(unset->GetComponent<Text>()->text(), "INSERT_KEY_HERE");

  Localization::SetLanguage("de");
  EXPECT_EQ(ui->GetComponent<Text>()->text(), "Hallo");
  EXPECT_EQ(world->GetComponent<TextMesh>()->text(), "HALLO");

  // A destroyed label stops listening.
  LanguageService& service = LanguageService::Instance();
  const size_t listeners = service.onChangeLanguage.listenerCount();
  Object::Destroy(ui);
  // A frame runs before the count, so a removal that is put off to the end of the frame has taken
  // place.
  Frames(1);
  EXPECT_EQ(service.onChangeLanguage.listenerCount(), listeners - 1);
  Localization::SetLanguage("en");
  EXPECT_EQ(world->GetComponent<TextMesh>()->text(), "HELLO");
}

// One component plays both the leaderboard and the cup mask and records what the summary passes to
// each.
struct Board final : Component, ILevelLeaderboardView, IProgressMask {
  ENGINE_COMPONENT(Board)
  std::string level;
  // -1 is a value the test never expects, so a mask that was not driven cannot pass.
  float progress = -1;
  void SetLevel(const std::string& l) override { level = l; }
  void SetProgress(float p) override { progress = p; }
};
ENGINE_REGISTER_COMPONENT(Board)

TEST_F(LocalizationTest, TheLevelSummaryShowsTheBestRideInTheChosenLanguage) {
  Localization::SetLanguage("tr");
  GameObject* panel = GameObject::Create("Summary");
  // The panel is inactive while its references are filled in, so none of them is missing when it
  // is activated.
  panel->SetActive(false);
  auto* summary = panel->AddComponent<LevelSummary>();
  GameObject* board = GameObject::CreateChild(*panel, "Board");
  // The board starts inactive so that the check after Show proves the summary switched it on.
  board->SetActive(false);
  auto* view = board->AddComponent<Board>();
  Text* texts[3];
  for (Text*& t : texts) t = GameObject::CreateChild(*panel, "Text")->AddComponent<Text>();
  summary->leaderboard.reset(board);
  summary->cupMask.reset(board);
  summary->title.reset(texts[0]);
  summary->distance.reset(texts[1]);
  summary->time.reset(texts[2]);
  panel->SetActive(true);

  Level level{std::make_shared<World>(World{"hills"}), "hills03", "3"};
  summary->Show(level, PlayerData::Score(0.75f, false, 120, 61.5f));
  EXPECT_TRUE(board->activeSelf());
  EXPECT_EQ(view->level, "hills03");
  EXPECT_EQ(view->progress, 0.75f);
  // The world "hills" leads to the text "iç tepeler", which Turkish rules turn into "İÇ TEPELER".
  // A no-break space keeps the level number 3 on the same line as the name.
  EXPECT_EQ(texts[0]->text(), "İÇ TEPELER\u00A03");
  EXPECT_EQ(texts[1]->text(), "120m");
  // 61.5 seconds are one minute and 1.5 seconds. The seconds are padded to two digits and carry
  // two decimals.
  EXPECT_EQ(texts[2]->text(), "1:01.50");
  // Nothing driven yet.
  summary->Show(level, std::nullopt);
  EXPECT_EQ(texts[1]->text(), "0m");
  EXPECT_EQ(view->progress, 0.0f);
}

TEST_F(LocalizationTest, TheGameStateReadsItsTextsHere) {
  Localization::SetLanguage("de");
  EXPECT_EQ(GameServices::texts().GetText("greeting"), "Hallo");
  // 65 seconds split into 1 minute and 5 seconds, the latter padded to "05". The units are the
  // German table's abbreviations, so the formatter must use the texts it is given.
  EXPECT_EQ(Utility::formatTime(65, GameServices::texts()), "1Min 05Sek");
}

TEST_F(LocalizationTest, CultureCodesComeFromLocalesAndNeverReachPathsOtherwise) {
  struct Case {
    const char* locale;
    const char* code;
  };
  // Taiwan, Hong Kong or an explicit Hant select traditional Chinese, and the other Chinese
  // locales here select simplified. Elsewhere region, encoding and modifier are cut off, so
  // "de_AT@euro" gives "de". "C" and "POSIX" name no language and give an empty code.
  for (const Case& c : {Case{"zh_TW.UTF-8", "zh-Hant"}, Case{"zh_HK", "zh-Hant"}, Case{"zh_Hant_SG", "zh-Hant"},
                        Case{"zh_CN.UTF-8", "zh-Hans"}, Case{"zh", "zh-Hans"}, Case{"pt_BR.UTF-8", "pt"},
                        Case{"de_AT@euro", "de"}, Case{"C", ""}, Case{"POSIX", ""}})
    EXPECT_EQ(LanguageService::CultureCodeOfLocale(c.locale), c.code) << c.locale;
  {
    ScopedLocale taiwan("zh_TW.UTF-8");
    EXPECT_EQ(LanguageService::DeviceCultureCode(), "zh-Hant");
  }

  LogCapture log;
  // The code becomes part of a file name, so separators, dots, a leading hyphen and an empty code
  // must all be refused. "../en" would otherwise lead out of the text directory.
  for (const char* code : {"../en", "en/x", "", "en.json", "-en"})
    EXPECT_FALSE(LanguageService::LoadTextTable(code).has_value()) << code;
  EXPECT_TRUE(log.contains(LogLevel::Error, "not a culture code"));
  // A valid code still loads after the refusals, so the check does not simply reject everything.
  auto german = LanguageService::LoadTextTable("de");
  ASSERT_TRUE(german.has_value());
  EXPECT_EQ(german->at("greeting"), "Hallo");
}

}  // namespace
}  // namespace cragway::test
