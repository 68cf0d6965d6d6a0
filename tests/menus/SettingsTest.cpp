// The settings and language dialogs of the menu scene "Main", driven by
// pointer clicks and keys: every switch is stored at once and read back
// where it acts, the links are built and handed to the link opener, the
// language list is ordered and switching re-renders what is shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DisplaySettings.h"
#include "core/GameManager.h"
#include "core/KeyBindings.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/LinkOpener.h"
#include "engine/core/Services.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/KeyCode.h"
#include "engine/render/Light.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Effects.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "menus/LanguageList.h"
#include "menus/MenuScript.h"
#include "menus/SettingsScript.h"
#include "menus/SupportLinks.h"
#include "online/DeviceInfo.h"
#include "services/AudioManager.h"
#include "services/Localization.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;
using engine::PlayerPrefs;
namespace KeyCode = engine::KeyCode;

// Walks the settings panel of the loaded menu by object path and compares what a widget shows with
// what the preference store and the engine or game state hold. A scene test prepares its
// preferences, then calls LoadMenu and OpenSettings, and Tab for a page that is not in front,
// because Click insists on a control that is active in the hierarchy. Storage, quality level and
// link opener are set up anew around each test, so defaults can be expected literally. The mail
// text, link setting and language order tests call their functions directly and load no scene.
class SettingsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetStorage();
    // The quality level lives outside the scene and the preference store, so clearing storage does
    // not touch it. The quality test counts on starting from level 3.
    engine::QualitySettings::Reset();
    harness = std::make_unique<UiHarness>();
    // The registry gets the same object the fixture holds, so whatever the panel opens can be read
    // through `opened`.
    engine::Services::Set<engine::ILinkOpener>(links);
  }
  void TearDown() override {
    // The harness goes before the world it was created in, the reverse of the order in SetUp.
    harness.reset();
    WorldTest::TearDown();
    ResetStorage();
    engine::QualitySettings::Reset();
  }
  // Clears both the game's data file and the preferences. The Save after DeleteAll writes the
  // empty set out, so that a later PlayerPrefs::Reload in a test does not bring back keys that an
  // earlier test had stored.
  static void ResetStorage() {
    engine::files::Remove(Utility::DataFilePath("data"));
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Save();
  }
  // Preferences the scene should start with have to be set before this call. The ASSERT ends only
  // this helper when it fails, as in Click and OpenSettings, and the calling test runs on.
  void LoadMenu() {
    engine::SceneManager::LoadSceneNow("Main");
    ASSERT_NE(GameObject::FindObjectOfType<MenuScript>(), nullptr);
    Frames(2);
  }
  // Paths are relative to the menu canvas. Inactive objects are found as well, which the checks on
  // closed panels need; null means that the canvas or the child is absent.
  GameObject* Find(const std::string& path) {
    GameObject* root = GameObject::Find("Menu Canvas");
    return root ? root->FindChild(path) : nullptr;
  }
  // Requires the whole chain of parents to be active, so a control on a page whose tab was not
  // chosen fails here, with its path in the message, and no click is sent.
  void Click(const std::string& path) {
    GameObject* g = Find(path);
    ASSERT_TRUE(g && g->activeInHierarchy()) << path;
    harness->Click(*g);
  }
  void OpenSettings() {
    Click("Header/Settings");
    ASSERT_TRUE(Find("Settings")->activeSelf());
  }
  void CloseSettings() {
    Click("Settings/Box/Close");
    ASSERT_FALSE(Find("Settings")->activeSelf());
  }
  void Tab(const std::string& name) { Click("Settings/Box/" + name + " Tab"); }
  // The path must name an existing object with a Toggle, as the result is a reference. An inactive
  // object will do, since only its state is read.
  engine::Toggle& ToggleAt(const std::string& path) { return *Find(path)->GetComponent<engine::Toggle>(); }
  SettingsScript& settings() { return *Find("Settings/Box")->GetComponent<SettingsScript>(); }
  std::string TextAt(const std::string& path) {
    GameObject* g = Find(path);
    auto* t = g ? g->GetComponent<engine::Text>() : nullptr;
    return t ? t->text() : "<none>";
  }

  std::unique_ptr<UiHarness> harness;
  // Keeps the addresses the panel would open.
  struct RecordingLinks final : engine::ILinkOpener {
    std::vector<std::string> opened;
    bool Open(const std::string& url) override {
      opened.push_back(url);
      return true;
    }
  };
  std::shared_ptr<RecordingLinks> links = std::make_shared<RecordingLinks>();
  // Refers into the object made on the line above, so it must stay declared after `links`: members
  // are initialised in the order of their declaration.
  std::vector<std::string>& opened = links->opened;
};

// ---- the switches ----

TEST_F(SettingsTest, EverySwitchIsStoredAtOnceAndShownFromTheStoreEachTimeThePanelOpens) {
  struct Case {
    const char* tab;
    const char* row;
    const char* key;
    // State of the switch while its key is absent from the store, which is how each case begins.
    bool byDefault;
  };
  const Case cases[] = {{"Game", "Ghost", "GhostEnabled", true},
                        {"Game", "Shadows", "ShadowsEnabled", true},
                        {"Controls", "Inverted Tilt", "InvertedTilt", false},
                        {"Controls", "Inverted Pedals", "InvertedAcceleration", false}};
  LoadMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // For the first case this gives "Settings/Box/Pages/Game/Ghost/Switch".
    const std::string path = std::string("Settings/Box/Pages/") + c.tab + "/" + c.row + "/Switch";
    OpenSettings();
    Tab(c.tab);
    EXPECT_EQ(ToggleAt(path).isOn(), c.byDefault);
    Click(path);
    // Written through to the file: a reload of the store still has it.
    PlayerPrefs::Reload();
    // The fallback of -1 tells a key that was never written from a stored 0. The ghost switch, on
    // by default, must have stored 0 after one click, the tilt switch 1.
    EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.byDefault ? 0 : 1);
    CloseSettings();
    // Changed behind the panel's back: the panel shows the store when opened.
    PlayerPrefs::SetInt(c.key, c.byDefault ? 1 : 0);
    OpenSettings();
    Tab(c.tab);
    // The click left the widget in the opposite state, so this holds only if opening the panel
    // reads the store again. For the ghost: clicked to off, stored as 1 meanwhile, shown as on.
    EXPECT_EQ(ToggleAt(path).isOn(), c.byDefault);
    CloseSettings();
  }
}

// Only the value 1 counts as on. A test for "not zero" would show both switches on with the stored
// 5.
TEST_F(SettingsTest, AStoredValueOtherThanOneShowsTheSwitchOff) {
  PlayerPrefs::SetInt("InvertedTilt", 5);
  PlayerPrefs::SetInt("GhostEnabled", 5);
  LoadMenu();
  OpenSettings();
  // The ghost switch is on when its key is absent, so off here proves that a present but odd value
  // is not treated like a missing one.
  EXPECT_FALSE(settings().ghostToggle->isOn());
  Tab("Controls");
  EXPECT_FALSE(settings().tiltToggle->isOn());
  EXPECT_TRUE(settings().tiltBackground->enabled()) << "the plain backdrop shows while the switch is off";
  Click("Settings/Box/Pages/Controls/Inverted Tilt/Switch");
  // One click from off stores a plain 1 in place of the 5.
  EXPECT_EQ(PlayerPrefs::GetInt("InvertedTilt"), 1);
  EXPECT_FALSE(settings().tiltBackground->enabled());
}

TEST_F(SettingsTest, ShadowsSwitchSetsTheRenderersShadowsAndTheTitlesShadow) {
  LoadMenu();
  OpenSettings();
  Click("Settings/Box/Pages/Game/Shadows/Switch");
  EXPECT_EQ(engine::QualitySettings::shadows(), engine::ShadowQuality::Disable);
  EXPECT_FALSE(settings().textShadow->enabled());
  Click("Settings/Box/Pages/Game/Shadows/Switch");
  // On does not stand for one fixed shadow setting: at the starting level it gives HardOnly, while
  // the quality test sees All one level higher.
  EXPECT_EQ(engine::QualitySettings::shadows(), engine::ShadowQuality::HardOnly);
  EXPECT_TRUE(settings().textShadow->enabled());
}

// These two switches work the other way round from the rest: isOn means muted. With effects off
// and music on at the start, the effects switch is on and the music switch off, and a click on
// either flips the sound behind it.
TEST_F(SettingsTest, SoundSwitchesAreOnWhileTheirSoundIsOff) {
  // Set before the scene loads, so the panel has to pick up the state from the audio manager.
  AudioManager::setSfxOn(false);
  LoadMenu();
  OpenSettings();
  Frames(1);
  EXPECT_FALSE(ToggleAt("Settings/Box/Pages/Game/Music/Switch").isOn());
  EXPECT_TRUE(ToggleAt("Settings/Box/Pages/Game/Effects/Switch").isOn());
  Click("Settings/Box/Pages/Game/Music/Switch");
  EXPECT_FALSE(AudioManager::musicOn());
  Click("Settings/Box/Pages/Game/Effects/Switch");
  EXPECT_TRUE(AudioManager::sfxOn());
  Click("Settings/Box/Pages/Game/Music/Switch");
  EXPECT_TRUE(AudioManager::musicOn());
}

TEST_F(SettingsTest, QualityButtonsStepTheLevelAndTheShadowsSwitchStillHolds) {
  LoadMenu();
  OpenSettings();
  // The quality row sits in the extra options panel, which is closed whenever the settings open.
  // Without this click the row is inactive and Click fails.
  Click("Settings/Box/Pages/Game/More Options/Switch");
  const std::string row = "Settings/Box/Pages/Game/More Options Panel/Quality/";
  ASSERT_EQ(engine::QualitySettings::GetQualityLevel(), 3);
  Click(row + "Up");
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 4);
  EXPECT_EQ(engine::QualitySettings::shadows(), engine::ShadowQuality::All) << "applied at once";
  EXPECT_EQ(PlayerPrefs::GetInt(DisplaySettings::QualityKey), 4);
  Frames(1);
  EXPECT_EQ(TextAt(row + "Level"), "Beautiful");
  // Four clicks lead from level 4 to level 0; the other four must have no effect, neither going
  // below zero nor wrapping round to the top.
  for (int i = 0; i < 8; ++i) Click(row + "Down");
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0) << "the lowest of the six levels holds";
  Click("Settings/Box/Pages/Game/Shadows/Switch");  // off
  // Five clicks reach level 5 and the last three must hold there. Each step applies a level with
  // its own shadow setting, so the switch turned off before has to win again after every change.
  for (int i = 0; i < 8; ++i) Click(row + "Up");
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 5);
  EXPECT_EQ(engine::QualitySettings::shadows(), engine::ShadowQuality::Disable);
}

TEST_F(SettingsTest, TheExtraOptionsPanelIsClosedEachTimeItIsShown) {
  LoadMenu();
  OpenSettings();
  // The pointer is used again after closing and reopening, because the panel is only switched
  // inactive and active and stays the same object.
  GameObject* panel = Find("Settings/Box/Pages/Game/More Options Panel");
  EXPECT_FALSE(panel->activeSelf());
  Click("Settings/Box/Pages/Game/More Options/Switch");
  EXPECT_TRUE(panel->activeSelf());
  CloseSettings();
  OpenSettings();
  EXPECT_FALSE(panel->activeSelf());
  // Panel and switch have to agree. With the switch still on over a closed panel, the next click
  // would turn it off and open nothing.
  EXPECT_FALSE(ToggleAt("Settings/Box/Pages/Game/More Options/Switch").isOn());
}

// ---- desktop options ----

TEST_F(SettingsTest, FullscreenSwitchIsStoredForTheNextStart) {
  LoadMenu();
  OpenSettings();
  Click("Settings/Box/Pages/Game/More Options/Switch");
  Click("Settings/Box/Pages/Game/More Options Panel/Fullscreen/Switch");
  // Reading the file again drops whatever is held only in memory, so the check sees what the next
  // start would see.
  PlayerPrefs::Reload();
  EXPECT_TRUE(DisplaySettings::fullscreen());
  CloseSettings();
  OpenSettings();
  // Closing the settings folded the extra options away, so they are opened again before the
  // fullscreen switch can be clicked.
  Click("Settings/Box/Pages/Game/More Options/Switch");
  EXPECT_TRUE(ToggleAt("Settings/Box/Pages/Game/More Options Panel/Fullscreen/Switch").isOn());
  Click("Settings/Box/Pages/Game/More Options Panel/Fullscreen/Switch");
  PlayerPrefs::Reload();
  EXPECT_FALSE(DisplaySettings::fullscreen());
}

TEST_F(SettingsTest, InterfaceSizeIsHonouredByTheScalersAtOnceAndAfterARestart) {
  LoadMenu();
  OpenSettings();
  Click("Settings/Box/Pages/Game/More Options/Switch");
  const std::string row = "Settings/Box/Pages/Game/More Options Panel/Interface Size/";
  Click(row + "Down");
  EXPECT_EQ(TextAt(row + "Percent"), "100 %") << "100 % is the least";
  // Each click adds ten percent: 100, 110, 120. The Down click before it had no effect at the
  // lower limit, otherwise this would end at 110.
  Click(row + "Up");
  Click(row + "Up");
  EXPECT_EQ(TextAt(row + "Percent"), "120 %");
  EXPECT_EQ(PlayerPrefs::GetInt(DisplaySettings::UiScaleKey), 120);
  EXPECT_FLOAT_EQ(engine::CanvasScaler::userScale(), 1.2f);
  // Eight clicks lead from 120 to 200 and the other seven must change nothing. The Down click that
  // follows leaves 190, the size used by the checks below.
  for (int i = 0; i < 15; ++i) Click(row + "Up");
  EXPECT_EQ(TextAt(row + "Percent"), "200 %") << "200 % is the most";
  Click(row + "Down");

  // The ride's interface (its layout fits a smaller canvas) grows; the
  // menu, laid out to fill 1280 x 720, keeps fitting the window.
  GameObject* ride = GameObject::Create("Ride Canvas");
  auto* scaler = ride->AddComponent<engine::CanvasScaler>();
  scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1280, 720};
  scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
  scaler->minimumLayoutSize = {640, 360};
  // The window equals the reference resolution, so the screen factor is 1 and the user's 1.9
  // remains. At 2560 x 1440 it is 2, giving 2 x 1.9 = 3.8. The canvas is then about 674 x 379
  // units, still above the minimum layout of 640 x 360.
  EXPECT_NEAR(scaler->ComputeScaleFactor(1280, 720), 1.9f, 1e-5f);
  EXPECT_NEAR(scaler->ComputeScaleFactor(2560, 1440), 3.8f, 1e-5f);
  auto* menuScaler = GameObject::Find("Menu Canvas")->GetComponent<engine::CanvasScaler>();
  EXPECT_NEAR(menuScaler->ComputeScaleFactor(1280, 720), 1.0f, 1e-5f);

  // A restart: a new world at 100 %, the stored size back at the game's start.
  engine::Runtime::Reset();
  // Back at 1.0 without the stored size being touched, so the 1.9 found after LoadMenu can only
  // have come from the store.
  EXPECT_FLOAT_EQ(engine::CanvasScaler::userScale(), 1.0f);
  PlayerPrefs::Reload();
  LoadMenu();
  EXPECT_FLOAT_EQ(engine::CanvasScaler::userScale(), 1.9f);
}

// Walks one binding through its whole life: default, waiting, bound, taken away by the other
// action, and left alone when the wait is given up.
TEST_F(SettingsTest, KeyBindingTakesTheNextKeyAndEscapeGivesUpWithoutClosing) {
  LoadMenu();
  OpenSettings();
  Tab("Controls");
  const std::string gas = "Settings/Box/Pages/Controls/Gas Key/Key";
  const std::string brake = "Settings/Box/Pages/Controls/Brake Key/Key";
  EXPECT_EQ(TextAt(gas + "/Caption"), "\u2192");
  Click(gas);
  EXPECT_EQ(TextAt(gas + "/Caption"), "Press a key\u2026");
  harness->PressKey('w');
  // The key code itself is stored, here the character value of a small w, while the caption shows
  // it as a capital letter.
  EXPECT_EQ(PlayerPrefs::GetInt("KeyGas"), 'w');
  EXPECT_EQ(TextAt(gas + "/Caption"), "W");
  // The key given to the brake leaves the gas, which gets its usual key back.
  Click(brake);
  harness->PressKey('w');
  EXPECT_EQ(KeyBindings::Bound(KeyAction::Brake), 'w');
  EXPECT_EQ(KeyBindings::Bound(KeyAction::Gas), KeyCode::RightArrow);
  EXPECT_EQ(TextAt(gas + "/Caption"), "\u2192");
  // Escape or the controller's B while waiting: nothing bound, the panel stays.
  for (int back : {KeyCode::Escape, KeyCode::JoystickButton1}) {
    Click(gas);
    harness->PressKey(back);
    EXPECT_TRUE(Find("Settings")->activeSelf());
    EXPECT_EQ(TextAt(gas + "/Caption"), "\u2192");
    // Shows two things: giving up the wait stores nothing, and when the brake took the w the gas
    // entry was removed from the store, with the default arrow standing in for the absent key.
    EXPECT_FALSE(PlayerPrefs::HasKey("KeyGas"));
  }
  // Escape now closes the panel, and only it: the menu stays where it was.
  harness->PressKey(KeyCode::Escape);
  EXPECT_FALSE(Find("Settings")->activeSelf());
  EXPECT_FALSE(engine::Application::quitRequested());
  OpenSettings();
  Tab("Controls");
  Click("Settings/Box/Pages/Controls/Reset Keys");
  // The brake still held the w from above, so the left arrow here comes from the reset.
  EXPECT_EQ(TextAt(brake + "/Caption"), "\u2190");
}

// ---- links, identifier and version ----

TEST_F(SettingsTest, MailBodyEncodesEveryReportedValue) {
  SupportLinks::Report r;
  r.playerId = 4242;
  r.version = "1.2.0";
  r.deviceModel = "Yoga Slim 7";  // two blanks
  r.system = "Debian GNU/Linux 12 (bookworm)";
  // Only the values are encoded in full: the slash and the brackets of the system name become %2F,
  // %28 and %29, while the colons of the labels stay as they are. %0D%0A is the line break in
  // front of each line, and %20 a blank.
  EXPECT_EQ(SupportLinks::MailLink(r),
            "mailto:support@cragway.game?subject=Cragway&body=%0D%0APlayer%20ID:%204242%0D%0AVersion:%201.2.0"
            "%0D%0ADevice:%20Yoga%20Slim%207%0D%0ASystem:%20Debian%20GNU%2FLinux%2012%20%28bookworm%29");
  // What a device reports cannot add to the query or end the link.
  r.deviceModel = "A&cc=x@evil.example#?";
  const std::string link = SupportLinks::MailLink(r);
  // An unencoded & would start a further field of the mail link, here a cc, and a raw # would cut
  // off the rest as a fragment.
  EXPECT_NE(link.find("Device:%20A%26cc%3Dx%40evil.example%23%3F"), std::string::npos) << link;
  EXPECT_EQ(link.find('#'), std::string::npos);
}

TEST_F(SettingsTest, SupportAndPrivacyOpenTheirLinksFromTheSettings) {
  PlayerPrefs::SetString(SupportLinks::ProductNameKey, "Cragway Deluxe");
  LoadMenu();
  OpenSettings();
  Tab("Account");
  Click("Settings/Box/Pages/Account/Support");
  Click("Settings/Box/Pages/Account/Privacy");
  ASSERT_EQ(opened.size(), 2u);
  // Model and system differ between machines, so the expected text is put together with the same
  // Encode. This checks the parts and their order; the encoding itself is pinned by the literal
  // text in the test before.
  const std::string expectedMail = "mailto:support@cragway.game?subject=Cragway%20Deluxe&body=%0D%0APlayer%20ID:%20" +
                                   std::to_string(GameManager::playerId()) + "%0D%0AVersion:%20" +
                                   SupportLinks::Encode(engine::Application::version()) + "%0D%0ADevice:%20" +
                                   SupportLinks::Encode(DeviceInfo::deviceModel()) + "%0D%0ASystem:%20" +
                                   SupportLinks::Encode(DeviceInfo::osVersion());
  EXPECT_EQ(opened[0], expectedMail);
  EXPECT_EQ(opened[1], "https://cragway.game/privacy.html?lang=en");
}

TEST_F(SettingsTest, LinkSettingsThatAreNotWellFormedReadAsTheBuiltInOnes) {
  struct Case {
    const char* key;
    const char* value;
    bool taken;
  };
  // Turned away are a mail address with a query, one without an @, a scheme that can run script,
  // and a site address with a query, to which the page name could not simply be appended.
  const Case cases[] = {{SupportLinks::SupportMailKey, "help@example.org", true},
                        {SupportLinks::SupportMailKey, "help@example.org?cc=other@example.org", false},
                        {SupportLinks::SupportMailKey, "no-at-sign.example.org", false},
                        {SupportLinks::WebSiteKey, "https://example.org/game", true},
                        {SupportLinks::WebSiteKey, "javascript:alert(1)", false},
                        {SupportLinks::WebSiteKey, "https://example.org/?x=1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetString(c.key, c.value);
    if (std::string(c.key) == SupportLinks::SupportMailKey)
      EXPECT_EQ(SupportLinks::supportMail(), c.taken ? c.value : SupportLinks::DefaultSupportMail);
    else
      EXPECT_EQ(SupportLinks::PrivacyLink("ja"), (c.taken ? std::string(c.value) + "/" : SupportLinks::DefaultWebSite) +
                                                      "privacy.html?lang=ja");
  }
}

TEST_F(SettingsTest, AccountRowsFollowTheSignInStateAndTheGamesServiceRowNeedsTheService) {
  // Larger than 32 bits can hold (4294967296 and up), so the Player ID row shows the right digits
  // only if the number stays 64 bits wide all the way.
  GameManager::setPlayerId(987654321012LL);
  LoadMenu();
  OpenSettings();
  Tab("Account");
  // No online client, no sign-in: the row offers it.
  EXPECT_TRUE(settings().facebookAccount->activeSelf());
  EXPECT_TRUE(settings().facebookButton->gameObject().activeSelf());
  EXPECT_TRUE(settings().facebookButton->interactable());
  EXPECT_FALSE(settings().facebookCheck->activeSelf());
  EXPECT_FALSE(settings().facebookSignOutButton->gameObject().activeSelf());
  EXPECT_FALSE(settings().nativeAccount->activeSelf()) << "no games service on the desktop";
  EXPECT_EQ(TextAt("Settings/Box/Pages/Account/Player ID"), "Player ID: 987654321012");
  EXPECT_EQ(TextAt("Settings/Box/Pages/Account/Version"), "Version: " + engine::Application::version());
}

// ---- languages ----

TEST_F(SettingsTest, LanguagesAreOrderedByThePreferredListThenByCode) {
  std::vector<Culture> languages;
  // "pt" comes after "aa" by code yet has to be sorted before it, which separates the two rules:
  // en, ja and pt follow the preferred list, aa and xx are unknown to it and go by code.
  for (const char* code : {"pt", "xx", "en", "ja", "aa"}) languages.push_back({code, code, code});
  LanguageList::Sort(languages);
  std::vector<std::string> codes;
  for (const Culture& c : languages) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "ja", "pt", "aa", "xx"}));
}

TEST_F(SettingsTest, ChoosingALanguageReRendersEveryVisibleTextAndClosesTheList) {
  LoadMenu();
  OpenSettings();
  Click("Settings/Box/Pages/Game/Language/Choose");
  GameObject* list = Find("Language Panel/Box/List");
  ASSERT_TRUE(list && list->activeInHierarchy());
  Frames(1);
  // All ten languages, each under its own name, upper-cased.
  std::vector<std::string> names;
  // Names are collected in child order, so the comparison covers the order on screen as well as
  // the wording.
  for (size_t i = 0; i < list->childCount(); ++i) names.push_back(list->child(i).GetComponent<LanguageItem>()->text->text());
  EXPECT_EQ(names, (std::vector<std::string>{"ENGLISH", "简体中文", "繁體中文", "日本語", "ESPAÑOL", "FRANÇAIS", "DEUTSCH",
                                             "PORTUGUÊS", "हिन्दी", "TÜRKÇE"}));
  // The language in use changes nothing and leaves the list open.
  harness->Click(*list->FindChild("English"));
  EXPECT_TRUE(Find("Language Panel")->activeSelf());
  EXPECT_EQ(Localization::Language(), "en");

  harness->Click(*list->FindChild("Japanese"));
  EXPECT_EQ(Localization::Language(), "ja");
  EXPECT_EQ(PlayerPrefs::GetString("language"), "ja");
  EXPECT_FALSE(Find("Language Panel")->activeSelf()) << "a new language closes the list";
  // A frame passes before the focus and the new texts are read.
  Frames(1);
  EXPECT_EQ(engine::EventSystem::current()->currentSelectedGameObject(), Find("Settings/Box/Pages/Game/Language/Choose"))
      << "the keys' focus is back on the language button";
  EXPECT_EQ(TextAt("Settings/Box/Title"), Localization::GetUppercasedText("menu.settings"));
  // The line above would also pass if both sides fell back to English; the literal text rules that
  // out.
  EXPECT_EQ(TextAt("Settings/Box/Title"), "設定");
  EXPECT_EQ(TextAt("Settings/Box/Game Tab/Caption"), "ゲーム");
  EXPECT_EQ(TextAt("Settings/Box/Pages/Game/Ghost/Label"), "ゴースト");
  EXPECT_EQ(TextAt("Settings/Box/Pages/Game/Language/Choose/Caption"), "日本語");
  // This caption belongs to the menu header, outside the settings panel, so the change must reach
  // the whole menu.
  EXPECT_EQ(TextAt("Header/Invite/Caption"), Localization::GetUppercasedText("menu.invite"));
  EXPECT_EQ(TextAt("Settings/Box/Pages/Account/Version"), "バージョン: " + engine::Application::version());
  // The hidden tabs were re-rendered too, and show so when chosen.
  Tab("Controls");
  EXPECT_EQ(TextAt("Settings/Box/Pages/Controls/Inverted Tilt/Label"), "傾きを反転");
}

}  // namespace
}  // namespace cragway::test
