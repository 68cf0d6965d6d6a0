// The leaderboard view against scripted answers of a local HTTPS service,
// driven through pointer clicks: tabs loading and showing their boards,
// the failure state and its retry, the invitation row, the tab kept for the
// next run, the rows' texts and the country flag.
#include <gtest/gtest.h>

#include <vector>

#include "core/GameManager.h"
#include "core/GameServices.h"
#include "core/PlayerPrefsHelper.h"
#include "core/Utility.h"
#include "engine/storage/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Raycaster.h"
#include "engine/ui/ScrollRect.h"
#include "menus/LeaderboardLayout.h"
#include "menus/LeaderboardRowScript.h"
#include "menus/LeaderboardScript.h"
#include "menus/MenuWidgets.h"
#include "services/Localization.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/UiHarness.h"

namespace cragway::test {
namespace {

using engine::GameObject;

// Drives a real view built on a test canvas and reads the result back from its widgets, so what is
// checked is what a player would see. A test scripts the service's answers first, then calls
// MakeView, whose single frame is enough for the view to start loading, and then runs frames until
// the status indicator hides and rows exist. The tab to open comes from PlayerPrefs, and loaded
// boards stay cached in the client. A test that opens several views therefore has to set the first
// and clear the second.
json Row(int rank, const std::string& nick, bool highlighted = false) {
  // The distance falls as the rank number grows, so the boards stay plausible: rank 1 rode 399,
  // rank 57 rode 343.
  return json{{"rank", rank},       {"nick", nick},
              {"vehicle", "rover"}, {"distance", 400 - rank},
              {"time", 30.0},       {"finished", false},
              {"highlighted", highlighted}, {"avatarBackground", {0.2, 0.4, 0.6}}};
}

// The rows as a vector: a braced list of one row would otherwise be that row
// itself rather than an array of it with some compilers.
json Board(const std::string& scope, std::vector<json> rows) {
  return json{{"level", "forest01"}, {"scope", scope}, {"rows", json(std::move(rows))}};
}

// The fixture and GameServices share this one object, so a test can flip `tv` between two views
// without registering a device again.
struct Device final : IDeviceQueries {
  bool tv = false;
  bool isAndroidTV() override { return tv; }
  bool isGooglePlayServicesAvailable() override { return false; }
};

class LeaderboardViewTest : public OnlineTest {
 protected:
  // The base set-up comes first because it starts the service and points ServiceSettings at it,
  // which has to be done before a client is made. Wiping the preferences removes a tab stored by
  // an earlier test; without that, the view might not open on friends.
  void SetUp() override {
    OnlineTest::SetUp();
    engine::PlayerPrefs::DeleteAll();
    device = std::make_shared<Device>();
    GameServices::SetDevice(device);
    GameManager::ready();
    // The invitation row needs a code that is not empty, so each test starts with one.
    GameManager::setInvite("K7QX2M9P");
    client = MakeClient();
    harness = std::make_unique<UiHarness>();
  }
  // The harness goes first, while the engine objects still exist; the base tear-down then resets
  // the runtime and stops the service.
  void TearDown() override {
    harness.reset();
    engine::PlayerPrefs::DeleteAll();
    OnlineTest::TearDown();
  }

  // A view of forest01 on a canvas of its own, awake and started.
  LeaderboardScript* MakeView() {
    GameObject* es = GameObject::Create("EventSystem");
    es->AddComponent<engine::EventSystem>();
    GameObject* root = GameObject::Create("Canvas");
    root->setLayer(5);
    root->AddComponent<engine::RectTransform>();
    auto* canvas = root->AddComponent<engine::Canvas>();
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280, 720};
    scaler->screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    root->AddComponent<engine::GraphicRaycaster>();
    // No frame has run for this canvas yet, so its root rectangle is brought up to date by hand
    // before the board is laid out under it.
    canvas->UpdateRootRect();
    GameObject& holder = menu::Rect(*root, "Board", {0, 0}, {610, 560})->gameObject();
    LeaderboardScript* view = menu::BuildLeaderboardView(holder);
    // The level is set before the first frame so that the view already knows which board to ask
    // for when it starts.
    view->setLevel("forest01");
    harness->Frames(1);
    return view;
  }

  // Collects the live rows in child order, so index 0 is the top row. Children that are inactive
  // or waiting for destruction are skipped, because removed objects can stay under `contents` for
  // a while and would make a freshly cleared list look full.
  static std::vector<LeaderboardRowScript*> Rows(LeaderboardScript& view) {
    std::vector<LeaderboardRowScript*> out;
    for (size_t i = 0; i < view.contents->childCount(); ++i) {
      GameObject& g = view.contents->child(i);
      if (auto* r = g.GetComponent<LeaderboardRowScript>(); r && g.activeSelf() && !g.destroyPending()) out.push_back(r);
    }
    return out;
  }
  // The invitation row sits among the board rows and is recognised by its name: rfind at position
  // 0 is a prefix test, so a name that merely contains "Invite" further on does not match.
  static bool HasInviteRow(LeaderboardScript& view) {
    for (size_t i = 0; i < view.contents->childCount(); ++i) {
      GameObject& g = view.contents->child(i);
      if (g.name().rfind("Invite", 0) == 0 && g.activeSelf() && !g.destroyPending()) return true;
    }
    return false;
  }
  // Reads the label on screen rather than the row data behind it, so a row that was filled but not
  // drawn correctly is noticed.
  static std::vector<std::string> Nicks(LeaderboardScript& view) {
    std::vector<std::string> out;
    for (auto* r : Rows(view)) out.push_back(r->nickText->text());
    return out;
  }
  // The indicator's two flags give three states: Visible alone is loading, Visible with Failed is
  // the failure, and without Visible it is hidden, whatever Failed says.
  static bool Loading(LeaderboardScript& v) {
    return v.networkStatusAnimator->GetBool("Visible") && !v.networkStatusAnimator->GetBool("Failed");
  }
  static bool Failed(LeaderboardScript& v) {
    return v.networkStatusAnimator->GetBool("Visible") && v.networkStatusAnimator->GetBool("Failed");
  }
  static bool Hidden(LeaderboardScript& v) { return !v.networkStatusAnimator->GetBool("Visible"); }
  // The scope must be one the view has a tab for, since the child found is dereferenced unchecked;
  // "global" looks for "Tab global".
  GameObject& Tab(LeaderboardScript& v, const std::string& scope) {
    return *v.tabsPanel->FindChild("Tab " + scope);
  }
  // Needs the indicator gone and at least one row. A board without rows never meets this, so the
  // wait would run its full ten seconds and return false.
  bool WaitForRows(LeaderboardScript& v) {
    return Until([&] { return Hidden(v) && !Rows(v).empty(); });
  }

  std::shared_ptr<Device> device;
  ServerManager* client = nullptr;
  std::unique_ptr<UiHarness> harness;
  // Set only by the scrolling test, whose helper lambda is written before the view exists and
  // reaches it through the fixture.
  LeaderboardScript* view_ = nullptr;
};

TEST_F(LeaderboardViewTest, EachTabShowsLoadingThenItsRowsAndIsKeptForTheNextRun) {
  service().Script("/leaderboards/forest01/friends", Board("friends", {Row(1, "Mara"), Row(2, "Me", true)}));
  service().Script("/leaderboards/forest01/global", Board("global", {Row(1, "Ines"), Row(2, "Otto"), Row(9, "Me", true)}));
  LeaderboardScript* view = MakeView();
  EXPECT_EQ(view->scope(), "friends") << "a first run opens on the friends tab";
  EXPECT_TRUE(Loading(*view));
  EXPECT_TRUE(Rows(*view).empty());
  ASSERT_TRUE(WaitForRows(*view));
  EXPECT_EQ(Nicks(*view), (std::vector<std::string>{"Mara", "Me"}));
  // Index 1 is "Me", the only row scripted as highlighted; index 0 has to keep the normal colour.
  EXPECT_EQ(Rows(*view)[1]->background->color, Rows(*view)[1]->highlightedColor) << "the player's own row stands out";
  EXPECT_EQ(Rows(*view)[0]->background->color, Rows(*view)[0]->normalColor);

  harness->Click(Tab(*view, "global"));
  EXPECT_TRUE(Loading(*view)) << "the global board is being fetched";
  EXPECT_TRUE(Rows(*view).empty()) << "the friends rows are gone";
  ASSERT_TRUE(WaitForRows(*view));
  EXPECT_EQ(Nicks(*view), (std::vector<std::string>{"Ines", "Otto", "Me"}));
  // The selected tab is drawn without a special material, while one that is not selected gets the
  // greyscale material.
  EXPECT_EQ(view->tabGlobal->material, nullptr);
  EXPECT_EQ(view->tabFriends->material, view->greyscaleMaterial);
  EXPECT_FALSE(view->tabCountryTextSelectedOutline->enabled());

  // Back to friends: the cached board, at once.
  harness->Click(Tab(*view, "friends"));
  // There is deliberately no wait here: a board fetched again would show the loading state first.
  EXPECT_TRUE(Hidden(*view));
  EXPECT_EQ(Nicks(*view), (std::vector<std::string>{"Mara", "Me"}));
  harness->Click(Tab(*view, "global"));
  // The global tab was clicked twice but asked for once, so the second click was served from the
  // cache.
  EXPECT_EQ(service().count("/leaderboards/forest01/global"), 1u);

  // The next run opens on the tab chosen last.
  engine::Runtime::Reset();
  // Reading the preferences again makes sure the tab comes from what was saved, not from values
  // still in memory.
  engine::PlayerPrefs::Reload();
  EXPECT_EQ(engine::PlayerPrefs::GetString(PlayerPrefsKeys::LeaderboardScope, ""), "global");
  // The reset ended the old client and view, so the device, client and harness are set up again as
  // in SetUp. The service keeps running with its scripted answers.
  GameServices::SetDevice(device);
  client = MakeClient();
  harness = std::make_unique<UiHarness>();
  LeaderboardScript* next = MakeView();
  EXPECT_EQ(next->scope(), "global");
  EXPECT_EQ(next->tabGlobal->material, nullptr);
  ASSERT_TRUE(WaitForRows(*next));
  EXPECT_EQ(Nicks(*next), (std::vector<std::string>{"Ines", "Otto", "Me"}));
}

TEST_F(LeaderboardViewTest, AFailedBoardShowsTheFailureAndRetryLoadsIt) {
  service().Script("/leaderboards/forest01/friends", 500, "{}");
  LeaderboardScript* view = MakeView();
  ASSERT_TRUE(Until([&] { return Failed(*view); }));
  // The flag is set before the picture follows, so a few frames pass before the child's active
  // state is read.
  harness->Frames(3);
  GameObject* failed = view->networkStatusAnimator->gameObject().FindChild("Failed");
  ASSERT_TRUE(failed && failed->activeInHierarchy()) << "the failure and its retry are shown";
  EXPECT_TRUE(Rows(*view).empty());

  // The new answer replaces the 500 for this path and must be in place before the click, or the
  // retry would fail as well.
  service().Script("/leaderboards/forest01/friends", Board("friends", {Row(1, "Mara")}));
  harness->Click(*failed->FindChild("Retry"));
  ASSERT_TRUE(WaitForRows(*view));
  EXPECT_EQ(Nicks(*view), (std::vector<std::string>{"Mara"}));
  harness->Frames(3);
  EXPECT_FALSE(failed->activeInHierarchy());
  // One failed request and one from the click: the view does not retry by itself.
  EXPECT_EQ(service().count("/leaderboards/forest01/friends"), 2u);
}

TEST_F(LeaderboardViewTest, TheInvitationRowComesOnlyWithTheFriendsBoard) {
  struct Case {
    const char* scope;
    bool tv;
    const char* invite;
    bool row;
  };
  // The first case shows the row; each of the others changes one thing about it, the scope, the
  // television or the code, and that alone must remove the row.
  const Case cases[] = {{"friends", false, "K7QX2M9P", true},
                        {"country", false, "K7QX2M9P", false},
                        {"global", false, "K7QX2M9P", false},
                        {"friends", true, "K7QX2M9P", false},
                        {"friends", false, "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scope) + (c.tv ? " on a television" : "") + " invite '" + c.invite + "'");
    device->tv = c.tv;
    GameManager::setInvite(std::string(c.invite));
    // The view reads its tab when it opens, so the scope is stored before MakeView.
    engine::PlayerPrefs::SetString(PlayerPrefsKeys::LeaderboardScope, c.scope);
    service().Script(std::string("/leaderboards/forest01/") + c.scope, Board(c.scope, {Row(1, "Mara")}));
    // Friends comes up three times; clearing the cache makes each case load its board anew.
    client->leaderboards.clear();
    LeaderboardScript* view = MakeView();
    ASSERT_TRUE(WaitForRows(*view));
    EXPECT_EQ(HasInviteRow(*view), c.row);
    // Destroys the whole canvas through its root, and the frame after it lets the removal take
    // effect before the next case builds its own.
    engine::Object::Destroy(&view->transform().root()->gameObject());
    harness->Frames(1);
  }
}

// Fills rows straight from the view's prefab, without the service; the view only lends the prefab
// and the parent.
TEST_F(LeaderboardViewTest, RowsShowRankResultAndVehicleAsThePlayerReadsThem) {
  LeaderboardScript* view = MakeView();
  struct Case {
    int rank;
    int distance;
    float time;
    bool finished;
    const char* vehicle;
    bool rankShown;
    std::string result;
    bool icon;
  };
  const std::string m = Localization::GetText("abbr.m");
  // Rank 0 means no rank and hides the panel. An unfinished ride shows its distance, ungrouped, as
  // in 1234; a finished one shows its time, so 900 gives way to 61.25 seconds. A missing or
  // unknown vehicle hides the icon.
  const Case cases[] = {{0, 1234, 80.0f, false, "rover", false, "1234" + m, true},
                        {3, 1234, 80.0f, false, nullptr, true, "1234" + m, false},
                        {1, 900, 61.25f, true, "hovercraft", true, RideTimeFormat::ToFormattedRideTimeWithHundredths(61.25f), true},
                        {2, 10, 5.0f, false, "no-such-vehicle", true, "10" + m, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rank " + std::to_string(c.rank) + " " + c.result);
    GameObject* g = engine::Instantiate(*view->rowPrefab, view->contents.get());
    g->SetActive(true);
    auto* row = g->GetComponent<LeaderboardRowScript>();
    Leaderboard::Row r;
    r.rank = c.rank;
    r.nick = "Mara";
    r.distance = c.distance;
    r.time = c.time;
    r.finished = c.finished;
    if (c.vehicle) r.vehicle = c.vehicle;
    row->setRow(r);
    EXPECT_EQ(row->rankPanel->activeSelf(), c.rankShown);
    if (c.rankShown) EXPECT_EQ(row->rankText->text(), std::to_string(c.rank));
    EXPECT_EQ(row->distanceText->text(), c.result);
    EXPECT_EQ(row->vehicleImage->gameObject().activeSelf(), c.icon);
    EXPECT_FALSE(row->raceButton->gameObject().activeSelf()) << "no ghost, nothing to race";
  }
}

TEST_F(LeaderboardViewTest, ALongBoardScrollsToThePlayersOwnRow) {
  // Whether a row lies inside the visible part of the list (world corners).
  auto shown = [&](GameObject& row) {
    // Corner 0 gives the lower edge and corner 2 the upper one. A row counts as shown only if both
    // edges lie inside the viewport, with half a unit allowed for rounding.
    engine::Vec3 r[4], v[4];
    row.GetComponent<engine::RectTransform>()->GetWorldCorners(r);
    view_->contents->parent()->GetComponent<engine::RectTransform>()->GetWorldCorners(v);
    return r[0].y >= v[0].y - 0.5f && r[2].y <= v[2].y + 0.5f;
  };
  std::vector<json> rows;
  for (int i = 1; i <= 14; ++i) rows.push_back(Row(i, "Rider " + std::to_string(i)));
  // The own row is fifteenth in the list although its rank is 57, so scrolling has to go by
  // position, not by rank.
  rows.push_back(Row(57, "Me", true));
  service().Script("/leaderboards/forest01/friends", Board("friends", rows));
  view_ = MakeView();
  ASSERT_TRUE(WaitForRows(*view_));
  harness->Frames(3);
  std::vector<LeaderboardRowScript*> long_ = Rows(*view_);
  ASSERT_EQ(long_.back()->row().nick, "Me");
  EXPECT_TRUE(shown(long_.back()->gameObject())) << "the own row, last of 15, is scrolled into view";
  // Shows that the list really is longer than its viewport; otherwise the check above would pass
  // without any scrolling.
  EXPECT_FALSE(shown(long_.front()->gameObject()));

  // The next board starts at its top again.
  service().Script("/leaderboards/forest01/global", Board("global", {Row(1, "Ines"), Row(2, "Me", true)}));
  harness->Click(Tab(*view_, "global"));
  ASSERT_TRUE(WaitForRows(*view_));
  harness->Frames(3);
  for (auto* r : Rows(*view_)) EXPECT_TRUE(shown(r->gameObject())) << r->row().nick;
}

TEST_F(LeaderboardViewTest, AnnouncementsOfOtherBoardsLeaveTheViewAlone) {
  service().Script("/leaderboards/forest01/friends", Board("friends", {Row(1, "Mara")}));
  LeaderboardScript* view = MakeView();
  ASSERT_TRUE(WaitForRows(*view));
  // One announcement differs only in level, the other only in scope. Their states, failed and
  // loading, would each bring the indicator back if the view took them for its own.
  Leaderboard other("forest02", "friends", Leaderboard::Status::Failed);
  client->leaderboardStatusChanged.Invoke(other);
  Leaderboard otherScope("forest01", "global", Leaderboard::Status::Loading);
  client->leaderboardStatusChanged.Invoke(otherScope);
  harness->Frames(1);
  EXPECT_TRUE(Hidden(*view));
  EXPECT_EQ(Nicks(*view), (std::vector<std::string>{"Mara"}));
}

TEST_F(LeaderboardViewTest, TheCountryTabShowsTheBoardsFlagOrTheCodeOnTheDefaultFlag) {
  json board = Board("country", {Row(1, "Mara")});
  board["country"] = "JP";
  service().Script("/leaderboards/forest01/country", board);
  engine::PlayerPrefs::SetString(PlayerPrefsKeys::LeaderboardScope, "country");
  LeaderboardScript* view = MakeView();
  ASSERT_TRUE(WaitForRows(*view));
  // Two null sprites would also compare equal, which is why the next check is needed.
  EXPECT_EQ(view->countryFlag->sprite, LeaderboardScript::FlagOf("JP"));
  ASSERT_NE(view->countryFlag->sprite, nullptr) << "the flag set has Japan";
  EXPECT_FALSE(view->countryCode->gameObject().activeSelf());
  EXPECT_TRUE(view->tabCountryTextSelectedOutline->enabled());
  EXPECT_FALSE(view->tabCountryTextGreyscaleOutline->enabled());

  // Codes without a picture, and anything that is not a code, show the
  // default flag with the text.
  for (const char* code : {"XK", "../x", ""}) {
    SCOPED_TRACE(code);
    view->ShowFlag(code);
    EXPECT_EQ(view->countryFlag->sprite, view->defaultFlag);
    EXPECT_TRUE(view->countryCode->gameObject().activeSelf());
    EXPECT_EQ(view->countryCode->text(), code);
  }
}

}  // namespace
}  // namespace cragway::test
