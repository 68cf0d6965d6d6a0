// The menu's prompts driven through the real menu scene: which start-up
// prompt wins, the marks that keep a prompt from coming back in the same
// version, the rating's threshold and redirect, the developers' gift and
// the quit question.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/PlayerPrefsHelper.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/LinkOpener.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/input/KeyCode.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Layout.h"
#include "menus/MenuLinks.h"
#include "menus/MenuScript.h"
#include "menus/ModalPanel.h"
#include "menus/PurchaseAlert.h"
#include "menus/RateStarsPanel.h"
#include "online/ServerManager.h"
#include "online/SocialSdk.h"
#include "services/Localization.h"
#include "services/NotificationManager.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;

// Keeps the addresses the game would open.
struct RecordingLinks final : engine::ILinkOpener {
  // In the order of the calls. Start() installs a fresh recorder, so a test counts only what was
  // opened since its last start.
  std::vector<std::string> opened;
  // Answers true, as if a browser had taken the address, so the caller goes down its success path
  // and nothing leaves the test.
  bool Open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// Keeps the events the game reports.
struct RecordingClient final : IOnlineClient {
  std::vector<std::pair<std::string, int32_t>> events;
  void BuyLevel(const std::string&, const Price&) override {}
  // Grants the purchase before it returns, so a caller sees its callback run inside its own call.
  void BuyVehicle(const std::string&, std::function<void(bool)> callback) override {
    if (callback) callback(true);
  }
  void SendRide(const RideUpload&, GhostBytesSource) override {}
  void Auth(const nlohmann::json&) override {}
  // The JSON details are dropped; tests can check only an event's name, value and order.
  void LogEvent(const std::string& name, int32_t value, const nlohmann::json&) override { events.emplace_back(name, value); }
  int Count(const std::string& name) const {
    int n = 0;
    // The comparison adds 1 or 0, so only an exact name counts: "rate" would not count
    // "rate.asked".
    for (const auto& e : events) n += e.first == name;
    return n;
  }
};

// A social sign-in whose log-in ends when the test says so.
struct CueSdk final : ISocialSdk {
  int logins = 0;
  // The answer of the latest log-in, kept instead of run. It is empty until
  // LogInWithReadPermissions has been called, so a test checks `logins` before it calls this.
  std::function<void()> pending;
  std::vector<std::pair<std::string, double>> appEvents;
  void Init(std::function<void()> complete) override {
    if (complete) complete();
  }
  bool IsInitialized() const override { return true; }
  // Stays false even after `pending` has run, so to the game a log-in here ends without a
  // signed-in player.
  bool IsLoggedIn() const override { return false; }
  std::string UserId() const override { return {}; }
  std::string AccessToken() const override { return {}; }
  void ActivateApp() override {}
  void FetchDeferredAppLinkData(std::function<void(const std::string&)> answer) override {
    if (answer) answer("");
  }
  void LogInWithReadPermissions(const std::vector<std::string>&, std::function<void()> answer) override {
    ++logins;
    pending = std::move(answer);
  }
  void LogOut() override {}
  void LogAppEvent(const std::string& name, double value) override { appEvents.emplace_back(name, value); }
};

// What the online service holds at a start.
struct ServiceState {
  // The defaults describe a service with nothing to offer, so Start({}) opens the menu without a
  // start-up prompt unless the stored profile calls for one.
  std::optional<Message> message;
  // With 0 Start() sets no gift at all, rather than a gift of 0.
  int32_t giftGems = 0;
  bool ratingAsk = false;
  int32_t ratingThreshold = 5;
};

// A test first prepares the stored profile and settings, then calls Start() once for each launch
// of the game it needs. Storage survives between those launches and is wiped only around the whole
// test, so a mark written in one launch is seen by the next unless the test removes it.
class PromptsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResetStorage();
    // The factory gives the SDK away and keeps only a borrowed pointer in `sdk`, which a later
    // call replaces. Its counters therefore begin at zero with a new SDK.
    ServerManager::UseSocialSdk([this](ServerManager&) {
      auto s = std::make_unique<CueSdk>();
      sdk = s.get();
      return s;
    });
  }
  void TearDown() override {
    // The installed factory captures this fixture, so it has to be taken out before the fixture is
    // destroyed.
    ServerManager::UseSocialSdk({});
    harness.reset();
    WorldTest::TearDown();
    ResetStorage();
    // The quit request belongs to the application, not to the world, and would otherwise still be
    // set in the next test.
    engine::Application::clearQuit();
  }
  static void ResetStorage() {
    // Both stores have to go: the file holds saved game data, while the marks of prompts already
    // shown are in the PlayerPrefs.
    engine::files::Remove(Utility::DataFilePath("data"));
    engine::PlayerPrefs::DeleteAll();
  }
  // A later start of the game: the world begins anew (the profile and the
  // settings stay), the service answers with `state`, the menu opens.
  void Start(const ServiceState& state, bool askedAboutNotifications = true) {
    // Released by hand while the old runtime still stands. The assignment below alone would build
    // the new harness before it destroyed the old one.
    harness.reset();
    engine::Runtime::Reset();
    harness = std::make_unique<UiHarness>();
    // The mark is only ever set here: passing false does not remove one left by an earlier Start()
    // in the same test, so a first start has to come first.
    if (askedAboutNotifications) engine::PlayerPrefs::SetInt(NotificationManager::HasPromptedKey, 1);
    links = std::make_shared<RecordingLinks>();
    engine::Services::Set<engine::ILinkOpener>(links);
    // The server and its answers are in place before the scene loads, because the menu picks its
    // prompt as it opens.
    server = GameObject::Create("ServerManager")->AddComponent<ServerManager>();
    server->message = state.message;
    if (state.giftGems > 0) server->setGift(Gift{"From us, for you", state.giftGems});
    server->_remoteConfiguration.ratingAsk = state.ratingAsk;
    server->_remoteConfiguration.ratingThreshold = state.ratingThreshold;
    client = std::make_shared<RecordingClient>();
    GameServices::SetOnline(client);
    engine::SceneManager::LoadSceneNow("Main");
    menu = GameObject::FindObjectOfType<MenuScript>();
    // A failed ASSERT leaves only this function; the calling test would go on with a null `menu`.
    ASSERT_NE(menu, nullptr);
    Settle();
  }
  // Enough frames for a prompt to open or close before its state is read or its buttons are
  // clicked.
  void Settle() { Frames(25); }
  ModalPanel& modal() { return *ModalPanel::instance(); }
  // Which prompt is up: "message", "gift", "reordered", "rating", "redirect", "quit" or "".
  std::string Shown() {
    // The order counts. Prompts with a panel of their own are told by their content, the others by
    // title or first line. "message" is what remains, so a pop-up that matches none of the checks,
    // such as the sign-in offer, also reads as "message".
    ModalPanel& p = modal();
    if (!p.visible()) return "";
    if (p.content() == menu->developerGiftPanel.get()) return "gift";
    if (menu->rateStarsPanel && p.content() == menu->rateStarsPanel->GetComponent<engine::RectTransform>()) return "rating";
    // The title must be switched on as well, so text left in a hidden title does not pass for the
    // redirect.
    if (p.titleText->gameObject().activeSelf() && p.titleText->text() == Localization::GetText("rate.thanks"))
      return "redirect";
    const std::string first = Line(0);
    if (first == Localization::GetText("level.reordered")) return "reordered";
    if (first == Localization::GetText("quit.prompt")) return "quit";
    return "message";
  }
  std::string Line(size_t i) {
    GameObject& lines = modal().messagesLayout->gameObject();
    // A hidden layout or an index past the last line gives "", so a comparison fails in the test
    // instead of reaching for a child that is not there.
    if (!lines.activeSelf() || i >= lines.childCount()) return "";
    return lines.child(i).GetComponent<engine::Text>()->text();
  }
  bool Active(const engine::Button* b) { return b && b->gameObject().activeInHierarchy(); }
  void Press(const engine::Button* b) {
    // A missing or hidden button fails here, before the click. Only Press() is left then, not the
    // test that called it.
    ASSERT_TRUE(Active(b));
    harness->Click(b->gameObject());
    Settle();
  }
  void Star(int n) {
    // Stars are named from 1 up. Declining has no star: it is the "Not Now" button, which the
    // rating test treats as 0.
    Press(menu->rateStarsPanel->gameObject().FindChild("Stars/Star " + std::to_string(n))->GetComponent<engine::Button>());
  }
  // forest03 ridden while forest01 is still open: the catalog was reordered.
  static void ReorderedProfile() {
    GameManager::setBestScores({{"forest01", PlayerData::Score(0.4f, false, 80, 20)},
                                {"forest03", PlayerData::Score(0.3f, false, 60, 15)}});
    // Start() resets the runtime, so the scores reach the next launch only through the saved file.
    // Call this after ResetStorage() and before Start().
    GameManager::Save();
  }

  std::unique_ptr<UiHarness> harness;
  std::shared_ptr<RecordingLinks> links;
  std::shared_ptr<RecordingClient> client;
  // This pointer, `sdk` and `menu` are borrowed and hold for the current launch only; Start() sets
  // them anew.
  ServerManager* server = nullptr;
  CueSdk* sdk = nullptr;
  MenuScript* menu = nullptr;
};

Message News(std::optional<std::string> url) { return Message{"News", std::vector<std::string>{"Line one", "Line two"}, url}; }

// The rows take away the strongest candidate one after another, which shows the order: message,
// gift, reordered levels, rating.
TEST_F(PromptsTest, TheFirstPromptThatAppliesWinsAndTheOthersWait) {
  struct Case {
    const char* name;
    bool message;
    int32_t gift;
    bool reordered;
    bool ratingAsk;
    const char* shown;
  };
  const Case cases[] = {
      {"all of them", true, 5, true, true, "message"},
      {"no message", false, 5, true, true, "gift"},
      {"a gift of nothing", false, 0, true, true, "reordered"},
      {"only the rating", false, 0, false, true, "rating"},
      {"nothing", false, 0, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the profile and the marks of the row before would decide what this row shows.
    ResetStorage();
    if (c.reordered) ReorderedProfile();
    Start({c.message ? std::optional(News("https://news.example/")) : std::nullopt, c.gift, c.ratingAsk});
    EXPECT_EQ(Shown(), c.shown);
    if (c.message) EXPECT_FALSE(server->HasMessage()) << "a shown message is taken from the service";
    // Only the second row gets here: its gift is on show but not yet confirmed, so the service
    // must still hold it.
    if (c.gift > 0 && !c.message) EXPECT_TRUE(server->gift()) << "a gift is taken only when it is confirmed";
  }
}

TEST_F(PromptsTest, NoPromptOnTheFirstStartEverNorAfterARide) {
  Start({News(std::nullopt), 5, true}, false);
  EXPECT_EQ(Shown(), "") << "the first start asks about notifications only";
  EXPECT_TRUE(server->HasMessage()) << "the message waits for a later start";
  // The same message and gift as before, in the same storage. Only the notification mark differs,
  // so it alone made the first start hold them back.
  Start({News(std::nullopt), 5, true});
  EXPECT_EQ(Shown(), "message");

  // Back from a ride: no start-up prompt.
  Start({});
  GameManager::StartGame();
  engine::SceneManager::LoadSceneNow("Main");
  // Set after the scene has loaded but before any frame has run, so a message is waiting when the
  // menu gets its first frames and only the ride can keep it from showing.
  server->message = News(std::nullopt);
  Settle();
  EXPECT_EQ(Shown(), "");
}

// A missing and an empty address count the same: a lone yes that opens nothing. With an address
// there is a choice, and only yes opens it.
TEST_F(PromptsTest, AMessageOpensItsAddressOnYesAndHasNoOnlyWithOne) {
  struct Case {
    std::optional<std::string> url;
    bool pressYes;
    bool noButton;
    size_t opened;
  };
  const Case cases[] = {
      {std::nullopt, true, false, 0},
      {"", true, false, 0},
      {"https://news.example/today", true, true, 1},
      {"https://news.example/today", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.value_or("(none)") + (c.pressYes ? " yes" : " no"));
    Start({News(c.url)});
    ASSERT_EQ(Shown(), "message");
    EXPECT_EQ(modal().titleText->text(), "News");
    EXPECT_EQ(modal().titleText->fontSize, modal().titleFontSize) << "a short message fits at the full size";
    // Checks the title and the second line; the half unit allows for rounding in the layout.
    for (engine::Text* t : {modal().titleText.get(), modal().messagesLayout->gameObject().child(1).GetComponent<engine::Text>()})
      EXPECT_GE(t->rectTransform()->rect().height, engine::LayoutUtility::GetPreferredHeight(*t->rectTransform()) - 0.5f)
          << "each text gets the height it needs";
    EXPECT_EQ(Line(0), "Line one");
    EXPECT_EQ(Line(1), "Line two");
    EXPECT_TRUE(Active(modal().yesButton.get()));
    EXPECT_EQ(Active(modal().noButton.get()), c.noButton);
    const float yesX = UiHarness::ScreenCenterOf(modal().yesButton->gameObject()).x;
    // Compares two truths: the yes button lies within one pixel of the centre exactly when there
    // is no second button. A yes that stayed centred beside a no would fail too.
    EXPECT_EQ(std::abs(yesX - UiHarness::ScreenCenterOf(*modal().popUpTransform->gameObject().parent()).x) < 1, !c.noButton)
        << "a lone yes stands in the middle";
    Press(c.pressYes ? modal().yesButton.get() : modal().noButton.get());
    EXPECT_FALSE(modal().visible());
    ASSERT_EQ(links->opened.size(), c.opened);
    if (c.opened) EXPECT_EQ(links->opened[0], *c.url);
  }
}

TEST_F(PromptsTest, TheDevelopersGiftIsCreditedAndReportedTakenOnYes) {
  Start({std::nullopt, 7});
  ASSERT_EQ(Shown(), "gift");
  EXPECT_EQ(menu->developerGiftJamsText->text(), "7");
  EXPECT_EQ(menu->developerGiftMessageText->text(), "From us, for you");
  EXPECT_FALSE(Active(modal().noButton.get()));
  // Read after the start, so the check is on the 7 added and not on what a new profile begins
  // with.
  const int32_t before = GameManager::jams();
  Press(modal().yesButton.get());
  EXPECT_EQ(GameManager::jams(), before + 7);
  EXPECT_FALSE(server->gift()) << "the gift is gone from the client at once";
  EXPECT_FALSE(modal().visible());
}

TEST_F(PromptsTest, TheReorderedAlertNamesTheNextLevelAndIsShownOncePerVersion) {
  ReorderedProfile();
  Start({});
  ASSERT_EQ(Shown(), "reordered");
  const std::string next = LevelName::GetLevelName(*GameManager::nextLevel());
  EXPECT_NE(Line(1).find(next), std::string::npos) << Line(1);
  EXPECT_FALSE(Active(modal().noButton.get()));
  Press(modal().yesButton.get());
  EXPECT_TRUE(PlayerPrefsHelper::IsMessageShown(PlayerPrefsKeys::ReorderedAlertTag, false));
  Start({});
  EXPECT_EQ(Shown(), "") << "marked for this version";
  // An update of the game: the mark is another version's.
  engine::PlayerPrefs::SetString(std::string(PlayerPrefsKeys::MessagePrefix) + PlayerPrefsKeys::ReorderedAlertTag, "0.0.1");
  // The profile still has its gap and the mark still exists, so the alert can return only because
  // the stored version differs from the running one.
  Start({});
  EXPECT_EQ(Shown(), "reordered");
}

TEST_F(PromptsTest, RatingAtTheThresholdRedirectsBelowItDoesNotAndBothMark) {
  struct Case {
    int stars;
    bool redirect;
  };
  const int threshold = 4;
  // With a threshold of 4, the rows 4 and 5 redirect and 3 does not; 0 presses "Not Now", which is
  // still reported as a rating of 0 and still sets the mark.
  const Case cases[] = {{threshold, true}, {threshold - 1, false}, {5, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stars);
    // Storage is not wiped between rows, so the mark of the row before has to go or the prompt
    // would not appear.
    engine::PlayerPrefs::DeleteKey(std::string(PlayerPrefsKeys::MessagePrefix) + PlayerPrefsKeys::RatePromptTag);
    Start({std::nullopt, 0, true, threshold});
    ASSERT_EQ(Shown(), "rating");
    EXPECT_EQ(client->Count("rate.asked"), 1);
    // The pop-up's own buttons are all off: the only ways on are the stars and "Not Now" inside
    // the panel.
    EXPECT_FALSE(Active(modal().yesButton.get()));
    EXPECT_FALSE(Active(modal().noButton.get()));
    EXPECT_FALSE(Active(modal().closeButton.get()));
    if (c.stars > 0) Star(c.stars);
    else Press(menu->rateStarsPanel->gameObject().FindChild("Not Now")->GetComponent<engine::Button>());
    ASSERT_EQ(client->Count("rate.rated"), 1);
    for (const auto& [name, value] : client->events)
      if (name == "rate.rated") EXPECT_EQ(value, c.stars);
    EXPECT_TRUE(PlayerPrefsHelper::IsMessageShown(PlayerPrefsKeys::RatePromptTag, false));
    ASSERT_EQ(sdk->appEvents.size(), c.stars > 0 ? 1u : 0u) << "the social SDK's rating event only for stars";
    if (c.stars > 0) EXPECT_EQ(sdk->appEvents[0], std::make_pair(std::string("fb_mobile_rate"), double(c.stars)));
    EXPECT_EQ(Shown(), c.redirect ? "redirect" : "");
    if (c.redirect) {
      EXPECT_EQ(Line(0), Localization::GetText("rate.redirect.projectPage"));
      Press(modal().yesButton.get());
      ASSERT_EQ(links->opened.size(), 1u);
      EXPECT_EQ(links->opened[0], MenuLinks::ProjectPage());
      EXPECT_EQ(client->Count("rate.openedStore"), 1);
    }
    // The service asks again with the same threshold, so only the mark can keep the prompt away.
    Start({std::nullopt, 0, true, threshold});
    EXPECT_EQ(Shown(), "") << "asked once per version";
  }
}

TEST_F(PromptsTest, TheStoreIsTheProjectPageSettingOrTheAmazonAppstore) {
  struct Amazon final : IDeviceQueries {
    bool isAndroidTV() override { return false; }
    bool isGooglePlayServicesAvailable() override { return false; }
    // The installer's package name is what tells the Amazon Appstore apart here; the other two
    // answers are plain noes.
    std::optional<std::string> installerPackageName() override { return "com.amazon.venezia"; }
  };
  Start({});
  engine::PlayerPrefs::SetString(MenuLinks::ProjectPageKey, "https://rate.example/cragway");
  menu->OpenStore();
  // The setting is read at each call, so no new start is needed. This address is refused and the
  // default page opens in its place.
  engine::PlayerPrefs::SetString(MenuLinks::ProjectPageKey, "file:///etc/passwd");
  menu->OpenStore();
  // From here the device decides: the third address is built from the package name, and the
  // project page setting no longer matters.
  GameServices::SetDevice(std::make_shared<Amazon>());
  EXPECT_EQ(MenuScript::RatingStore(), "amazon");
  menu->OpenStore();
  ASSERT_EQ(links->opened.size(), 3u);
  EXPECT_EQ(links->opened[0], "https://rate.example/cragway");
  EXPECT_EQ(links->opened[1], MenuLinks::DefaultProjectPage) << "only an https address counts";
  EXPECT_EQ(links->opened[2], "https://www.amazon.com/gp/mas/dl/android?p=" + std::string(MenuLinks::DefaultPackageName));
}

TEST_F(PromptsTest, EscapeAtTheTopAndTheWindowsCloseAskBeforeQuitting) {
  Start({});
  harness->PressKey(engine::KeyCode::Escape);
  Settle();
  ASSERT_EQ(Shown(), "quit");
  EXPECT_FALSE(engine::Application::quitRequested());
  Press(modal().noButton.get());
  EXPECT_EQ(Shown(), "");
  EXPECT_FALSE(engine::Application::quitRequested());

  engine::Application::RequestQuit();  // the window's close button
  Settle();
  ASSERT_EQ(Shown(), "quit");
  EXPECT_FALSE(engine::Application::quitRequested());
  // The question is still open from the first request, so this one is not turned into a second
  // question but goes through.
  engine::Application::RequestQuit();  // closed again while asked: the player means it
  EXPECT_TRUE(engine::Application::quitRequested());
  // Takes back the request just made, so that the yes below is the only thing that can set it
  // again. The question itself is still on screen.
  engine::Application::clearQuit();

  Press(modal().yesButton.get());
  EXPECT_TRUE(engine::Application::quitRequested());
  engine::Application::clearQuit();

  // Without a menu the window's close ends the game at once.
  engine::SceneManager::LoadSceneNow("Loading");
  Frames(2);
  engine::Application::RequestQuit();
  EXPECT_TRUE(engine::Application::quitRequested());
}

TEST_F(PromptsTest, TheSignInOfferSignsInOnceTheBusyOverlayIsUp) {
  Start({});
  GameObject& worlds = *GameObject::Find("Menu Canvas")->FindChild("World Panel");
  Press(worlds.FindChild("Sign In")->GetComponent<engine::Button>());
  // Compared by content, since Shown() has no name for this panel.
  ASSERT_EQ(modal().content(), menu->facebookPanelTransform.get());
  EXPECT_TRUE(Active(modal().closeButton.get()));
  EXPECT_TRUE(modal().closeButtonTimer->button->interactable()) << "no delay";
  Press(modal().closeButton.get());
  EXPECT_FALSE(modal().visible());
  EXPECT_EQ(sdk->logins, 0) << "closing only dismisses";

  // Opened a second time because closing put the offer away; this time the panel's own button is
  // pressed, not the pop-up's close button.
  Press(worlds.FindChild("Sign In")->GetComponent<engine::Button>());
  Press(menu->facebookPanelTransform->gameObject().FindChild("Sign In")->GetComponent<engine::Button>());
  EXPECT_FALSE(modal().visible());
  ASSERT_NE(ActivityIndicator::current(), nullptr);
  EXPECT_TRUE(ActivityIndicator::current()->shown());
  // The log-in has started within the frames Press() waits, and it stays unfinished until the test
  // calls `pending`, so the overlay can be seen while it is up.
  ASSERT_EQ(sdk->logins, 1);
  sdk->pending();  // the player is back from the browser
  Settle();
  EXPECT_FALSE(ActivityIndicator::current()->shown()) << "the end of the sign-in, failed or not, hides it";
}

TEST_F(PromptsTest, TheSocialPageIsOpenedAndRecorded) {
  Start({});
  // Written after the menu has opened, so the test also shows that the address is looked up when
  // the button is pressed.
  engine::PlayerPrefs::SetString(MenuLinks::SocialPageKey, "https://social.example/cragway");
  Press(GameObject::Find("Menu Canvas")->FindChild("World Panel/Community")->GetComponent<engine::Button>());
  ASSERT_EQ(links->opened.size(), 1u);
  EXPECT_EQ(links->opened[0], "https://social.example/cragway");
  EXPECT_EQ(client->Count("facebook"), 1);
}

}  // namespace
}  // namespace cragway::test
