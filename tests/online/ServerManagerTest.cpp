// The online client against scripted answers of a local HTTPS service: the
// start exchange and its failures, the request conventions, how each
// section of an answer lands in the game state, the configuration cache,
// and the economy and telemetry calls.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/Intro.h"
#include "engine/core/Scene.h"
#include "core/VehicleIdentity.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/storage/Files.h"
#include "online/RemoteConfigurationFormat.h"
#include "services/DesktopDevice.h"
#include "tests/online/OnlineTestSupport.h"

namespace cragway::test {
namespace {

// The type check has to come first: get<std::string>() throws on a JSON value that is not a
// string. With it, a null or a number makes the caller's expectation fail instead of ending the
// test with an exception.
bool IsGuidText(const json& v) { return v.is_string() && Guid::Parse(v.get<std::string>()).has_value(); }

// Checks the six keys that events and gift calls share with the start. The body must be an object
// that holds them: it is const here, so operator[] cannot insert a missing key and must not be
// asked for one. Callers that count keys add these six to their own.
void ExpectDeviceInfo(const json& body) {
  const std::string player = GameManager::playerUuid().ToString();
  EXPECT_EQ(body["player"], player);
  EXPECT_EQ(body["playerUuid"], player);
  EXPECT_EQ(body["version"], engine::Application::version());
  EXPECT_EQ(body["platform"], "Linux");
  EXPECT_TRUE(body["deviceModel"].is_string() && !body["deviceModel"].get<std::string>().empty());
  EXPECT_TRUE(body["osVersion"].is_string() && !body["osVersion"].get<std::string>().empty());
}

class ServerManagerTest : public OnlineTest {
 protected:
  // Runs a whole successful start and returns the client. The answer is scripted before the
  // request can leave. The wait is checked with EXPECT because the ASSERT macros work only in
  // functions that return void, so after a timeout the caller still goes on with the pointer.
  ServerManager* Start(const json& answer) {
    service().Script("/start", answer);
    ServerManager* s = MakeClient();
    ServerManager::SendStart();
    EXPECT_TRUE(Until([] { return ServerManager::Initialized(); }));
    return s;
  }
  // The cache file as seen from outside the client. Tests use it to delete, look for or overwrite
  // the cache; it lies on disk and survives a runtime reset.
  static std::string CachePath() { return Utility::DataFilePath("remote_configuration"); }
};

// Each way of failing must end in the same place: initialized and announced, but with no loaded
// event, no gift, no message, the built-in configuration and no cache file.
TEST_F(ServerManagerTest, StartThatFailsLeavesTheLocalStateAndStillInitializes) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool offline;
  };
  // The status 500 and array cases carry a nick on purpose. A client that ignored the status, or
  // looked inside the array, would take over "x" and fail the nick check at the end of the loop.
  for (Case c : {Case{"offline", 0, "", true}, Case{"status 500", 500, R"({"profile":{"nick":"x"}})", false},
                 Case{"empty body", 200, "", false}, Case{"not JSON", 200, "<html>", false},
                 Case{"a JSON array", 200, R"([{"profile":{"nick":"x"}}])", false}}) {
    SCOPED_TRACE(c.name);
    // Each case starts like a new run. The reset drops the previous client, but the cache file has
    // to be removed separately, or a leftover would be read back and hide what this case did.
    engine::Runtime::Reset();
    engine::files::Remove(CachePath());
    if (c.offline) UseService(ServiceSettings::Offline());
    else UseService(ServiceSettings::Address(service().base(), tls().caFile()));
    service().Script("/start", c.status, c.body);
    // Clears the nick before the client exists, so that a nick found at the end of the case can
    // only have come from the answer.
    const PlayerData before = [] {
      GameManager::setNick(std::nullopt);
      return PlayerData{};
    }();
    int announced = 0;
    auto subscription = GameManager::SubscribeOnStateChanged([&] { ++announced; });
    // Counting starts here, after the subscription, so that calls of the handler made while
    // subscribing are not taken for the announcement of the failed start.
    announced = 0;
    bool loaded = false;
    ServerManager* s = MakeClient();
    // Attached before the start is sent, so that an event raised at any point of the exchange
    // would be noticed.
    s->remoteConfigurationLoaded.AddListener([&] { loaded = true; });
    ServerManager::SendStart();
    ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
    // The result of this wait is not used: it gives the announcement time to arrive, and the next
    // line decides whether it did.
    Until([&] { return announced > 0; }, 1);
    EXPECT_GE(announced, 1);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(s->gift().has_value());  // no gift: 0 gems
    EXPECT_FALSE(s->HasMessage());
    EXPECT_EQ(ServerManager::RemoteConfiguration(), RemoteConfiguration{});
    EXPECT_FALSE(engine::files::Exists(CachePath()));
    EXPECT_FALSE(GameManager::nick().has_value());
    (void)before;
  }
}

// Sets up a recognizable local state, sends one start and reads the request back as the service
// received it: first the headers, then the device part, then the mirrored state.
TEST_F(ServerManagerTest, StartSendsTheDeviceAndTheLocalStateWithTheIdentityHeaders) {
  GameManager::setJams(42);
  GameManager::setCoins(777);
  GameManager::setUnlockedVehicles({"rover", "sprinter"});
  // Raises one upgrade only, slot 2 of the sprinter to level 4, so that the array sent for it
  // shows both the slot order and the level of untouched slots.
  GameManager::SetAvailableUpgradeLevel("sprinter", 2, 4);
  TextMap<PlayerData::Score> scores;
  scores.insert_or_assign("forest01", PlayerData::Score(1.0f, true, 320, 41.5f));
  GameManager::setBestScores(scores);
  ServerManager* s = Start(json::object());
  ASSERT_EQ(service().count("/start"), 1u);
  const TestRequest r = service().last("/start");
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("CW-Profile-UUID"), GameManager::playerUuid().ToString());
  EXPECT_EQ(r.header("CW-Device-UUID"), GameManager::deviceUuid().ToString());
  EXPECT_EQ(r.header("CW-Version"), engine::Application::version());
  EXPECT_EQ(r.header("CW-Platform"), "Linux");

  // Kept non-const: looking up a missing key then yields null, so the type checks below fail
  // cleanly. For the same reason the contains() checks come before any lookup of those keys, as a
  // lookup would insert them.
  json body = json::parse(r.body);
  EXPECT_TRUE(body["tzOffset"].is_number_integer());
  EXPECT_TRUE(body["language"].is_string());
  EXPECT_TRUE(body["preferredLanguage"].is_string());
  EXPECT_TRUE(IsGuidText(body["device"])) << body["device"];
  // The desktop has no advertising identifier, no opening address.
  EXPECT_FALSE(body.contains("idfa"));
  EXPECT_FALSE(body.contains("lat"));
  EXPECT_FALSE(body.contains("url"));
  // No sign-in was stored before this start, so the key is left out altogether.
  EXPECT_FALSE(body.contains("auth"));
  // Built from the sources; no install tracking and no push subscription.
  EXPECT_EQ(body["installer"], "source");
  EXPECT_FALSE(body.contains("tracking"));
  EXPECT_FALSE(body.contains("oneSignalId"));
  EXPECT_FALSE(body.contains("msgId"));
  ExpectDeviceInfo(body);
  const json& state = body["state"];
  EXPECT_EQ(state["jams"], 42);
  EXPECT_EQ(state["coins"], 777);
  // One array of four levels per unlocked vehicle. Level 1 is the value of an untouched slot,
  // giving [1,1,1,1] for the rover; the sprinter differs at index 2, where 4 was set, giving
  // [1,1,4,1].
  EXPECT_EQ(state["vehicles"], json::parse(R"({"rover":[1,1,1,1],"sprinter":[1,1,4,1]})"));
  EXPECT_EQ(state["scores"]["forest01"]["distance"], 320);
  EXPECT_EQ(state["scores"]["forest01"]["completed"], true);
  // A start answered without a gift leaves a gift of 0 gems.
  ASSERT_TRUE(s->gift().has_value());
  EXPECT_EQ(s->gift()->jams, 0);
}

// A sign-in made before the start is stored, not sent. A second one replaces the first, so the
// start carries "two", and the stored value is then cleared so that the next start goes without
// it.
TEST_F(ServerManagerTest, SignInBeforeTheStartTravelsWithTheStartOnce) {
  ServerManager* s = MakeClient();
  ServerManager::Auth({{"provider", "google"}, {"authCode", "one"}});
  ServerManager::Auth({{"provider", "google"}, {"authCode", "two"}});
  EXPECT_EQ(service().count("/auth"), 0u);
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  EXPECT_EQ(service().lastBody("/start")["auth"], json::parse(R"({"provider":"google","authCode":"two"})"));
  EXPECT_FALSE(s->auth.has_value());
  // The flag is still true from the first start. Without setting it back, the wait below would end
  // at once, before the second request had arrived.
  s->_initialized = false;
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  EXPECT_FALSE(service().lastBody("/start").contains("auth"));
}

TEST_F(ServerManagerTest, StartAnswerFillsProfileGiftMessageAndRaisesTheEvent) {
  // One answer with four sections. The second friend is malformed on purpose: its nick is a number
  // and its other fields are missing.
  service().Script("/start", json::parse(R"({
    "profile": {"uuid": "0123abcd-0000-4000-8000-00000000beef", "playerId": 9001, "invite": "INV9",
                "nick": "Rider", "country": "DE", "coinDoublerValid": 4102444800},
    "gift": {"message": "Enjoy", "jams": 7},
    "message": {"title": "News", "messages": ["one", "two"], "url": "https://example.invalid/n"},
    "friends": [{"invite": "F1", "nick": "Ann", "vehicles": 3, "scores": 12.0}, {"nick": 5}]})"));
  ServerManager* s = MakeClient();
  bool loaded = false;
  s->remoteConfigurationLoaded.AddListener([&] { loaded = true; });
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  EXPECT_TRUE(loaded);
  EXPECT_EQ(GameManager::playerUuid().ToString(), "0123abcd-0000-4000-8000-00000000beef");
  EXPECT_EQ(GameManager::playerId(), 9001);
  EXPECT_EQ(GameManager::invite(), "INV9");
  EXPECT_EQ(GameManager::nick(), "Rider");
  EXPECT_EQ(GameManager::playerCountry(), "DE");
  EXPECT_GT(GameManager::CoinDoublerValidTime(), 0);
  ASSERT_TRUE(s->gift());
  EXPECT_EQ(*s->gift(), (Gift{"Enjoy", 7}));
  auto friends = ServerManager::Friends();
  ASSERT_TRUE(friends);
  ASSERT_EQ(friends->size(), 2u);
  // The score arrives as 12.0 and is stored as the whole number 12.
  EXPECT_EQ((*friends)[0], (Friend{"F1", "Ann", 3, 12}));
  // A bad field does not cost the row: the friend stays in the list, with missing or wrongly typed
  // texts as none and missing numbers as 0.
  EXPECT_EQ((*friends)[1], (Friend{std::nullopt, std::nullopt, 0, 0}));  // a number is no text
  // The message is handed out once.
  ASSERT_TRUE(s->HasMessage());
  auto m = s->NextMessage();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "News");
  EXPECT_EQ(m->messages, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(m->url, "https://example.invalid/n");
  EXPECT_FALSE(s->NextMessage().has_value());
  EXPECT_FALSE(s->HasMessage());
  // The saved profile holds what the service set.
  engine::Runtime::Reset();
  EXPECT_EQ(GameManager::playerId(), 9001);
}

// Follows one value through the cache: written by an answer, read back by the same version, then
// refused for another version and for unreadable bytes. The built-in value is 3, so 5 can only
// come from the service or its cache.
TEST_F(ServerManagerTest, ConfigurationRewritesTheCacheForThisVersionOnly) {
  ServerManager* s = Start(json::parse(R"({"configuration": {"freeGift": 5}})"));
  RemoteConfiguration expected;
  expected.freeGift = 5;
  // The answer sends no version. The client marks the configuration with the running one, and that
  // mark later decides whether the cache may be used.
  expected.version = engine::Application::version();
  EXPECT_EQ(s->remoteConfiguration(), expected);
  EXPECT_EQ(GameServices::remoteConfiguration().freeGift, 5);  // the game reads it through the seam
  ASSERT_TRUE(engine::files::Exists(CachePath()));

  // The next run of the same version starts with 5, offline.
  engine::Runtime::Reset();
  // With the service out of reach, a 5 in the new client has to come from the file.
  UseService(ServiceSettings::Offline());
  EXPECT_EQ(MakeClient()->remoteConfiguration().freeGift, 5);

  // A cache written by another version gives the built-in 3.
  RemoteConfiguration other = expected;
  // Only the version changes; freeGift stays 5 in the file. A client that skipped the version
  // comparison would therefore show 5 instead of 3.
  other.version = "0.0.0-older";
  engine::files::WriteAtomic(CachePath(), RemoteConfigurationFormat::Write(other));
  engine::Runtime::Reset();
  EXPECT_EQ(MakeClient()->remoteConfiguration().freeGift, 3);

  // A damaged cache is ignored as well.
  engine::files::WriteAtomic(CachePath(), std::string("not a stream"));
  engine::Runtime::Reset();
  EXPECT_EQ(MakeClient()->remoteConfiguration(), RemoteConfiguration{});
}

// Feeds the parser directly, without a request. Fields missing from a section keep their value
// from the previous answer, while a map that is sent replaces the old map as a whole.
TEST_F(ServerManagerTest, ConfigurationSectionOverwritesOnlyWhatItSends) {
  ServerManager* s = MakeClient();
  s->ParseResponse(json::parse(R"({"configuration": {"levelCoins": {"forest01": 350, "forest02": 400},
                                   "ratingAsk": 1, "postRollInterval": 90.7, "adsGameOverReward": "900"}})"));
  EXPECT_EQ(s->_remoteConfiguration.GetLevelCoins("forest02"), 400);
  // The answer sends the number 1, which counts as true for this flag.
  EXPECT_TRUE(s->_remoteConfiguration.ratingAsk);
  // Fractions are rounded, not cut off: 90.7 becomes 91, where truncation would give 90.
  EXPECT_EQ(s->_remoteConfiguration.postRollInterval, 91);
  EXPECT_EQ(s->_remoteConfiguration.adsGameOverReward, 1000);  // a text is not a number: kept
  // A later "levelCoins" replaces the whole map.
  s->ParseResponse(json::parse(R"({"configuration": {"levelCoins": {"forest01": 360}}})"));
  EXPECT_EQ(s->_remoteConfiguration.GetLevelCoins("forest01"), 360);
  // The second map lists only forest01, so the 400 of the first answer is gone and a level without
  // an entry reads as 0.
  EXPECT_EQ(s->_remoteConfiguration.GetLevelCoins("forest02"), 0);
  EXPECT_TRUE(s->_remoteConfiguration.ratingAsk);
  EXPECT_EQ(s->_remoteConfiguration.freeGift, 3);
}

// Without a "state" section, "levels" does two things: it replaces the price list, and it adds
// rank and flag to best scores that already exist locally.
TEST_F(ServerManagerTest, LevelsWithoutStateSetPricesAndRanks) {
  TextMap<PlayerData::Score> scores;
  scores.insert_or_assign("forest01", PlayerData::Score(1.0f, true, 300, 40.0f));
  GameManager::setBestScores(scores);
  // A price from before the answer, for a level the answer does not mention. It must disappear,
  // which shows that prices are replaced and not merged.
  GameManager::SetLevelPrices({{"forest05", Price(3, 0)}});
  ServerManager* s = MakeClient();
  s->ParseResponse(json::parse(R"({"levels": {
      "forest01": {"rank": 4, "flag": true},
      "forest02": {"price": {"jams": 0, "coins": 1500}, "jams": 0, "coins": 1500},
      "forest03": {"rank": 9}}})"));
  EXPECT_EQ(GameManager::GetLevelPrice("forest02"), Price(0, 1500));
  EXPECT_FALSE(GameManager::GetLevelPrice("forest05").has_value());  // not listed: no price
  EXPECT_FALSE(GameManager::GetLevelPrice("forest01").has_value());
  auto best = GameManager::GetBestScore("forest01");
  ASSERT_TRUE(best);
  EXPECT_EQ(best->Rank, 4);
  EXPECT_TRUE(best->Flag);
  // Rank and flag are written into the existing score; the ridden distance of 300 is left alone.
  EXPECT_EQ(best->Distance, 300);
  EXPECT_FALSE(GameManager::GetBestScore("forest03").has_value());  // no score, none made
}

// With "state" present the local progress is replaced, not merged: the hauler, unlocked locally
// but missing from the answer, is lost. The same answer's "levels" still sets prices, but its rank
// and flag are not applied.
TEST_F(ServerManagerTest, StateReplacesTheLocalStateAndLevelsGiveNoRank) {
  GameManager::setUnlockedVehicles({"rover", "hauler"});
  ServerManager* s = MakeClient();
  s->ParseResponse(json::parse(R"({
      "state": {"jams": 40, "coins": 99,
                "scores": {"forest01": {"progress": 1, "completed": true, "distance": 310, "time": 38.5}},
                "vehicles": {"sprinter": [3, 0, 5, 1], "rover": [1, 1, 1, 1]}},
      "levels": {"forest01": {"rank": 7, "flag": true}, "forest02": {"price": {"coins": 10}, "coins": 10}}})"));
  EXPECT_EQ(GameManager::jams(), 40);
  EXPECT_EQ(GameManager::coins(), 99);
  // The vehicles keep the order of the answer, sprinter before rover, and not an alphabetical one.
  EXPECT_EQ(GameManager::unlockedVehicles(), (std::vector<std::string>{"sprinter", "rover"}));
  // The service sends one level per slot, and it becomes both the available and the equipped
  // level. The 0 in slot 1 is taken as it is and not raised to 1.
  const std::array<int32_t, 4> expected{3, 0, 5, 1};
  for (int u = 0; u < 4; ++u) {
    EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("sprinter", u), expected[u]) << u;
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("sprinter", u), expected[u]) << u;
  }
  auto best = GameManager::GetBestScore("forest01");
  ASSERT_TRUE(best);
  EXPECT_EQ(best->Distance, 310);
  // The answer gives forest01 rank 7 and a flag, yet the new score keeps 0 and false. In the
  // previous test, without "state", the same kind of entry was applied.
  EXPECT_EQ(best->Rank, 0);
  EXPECT_FALSE(best->Flag);
  // The price object names only coins; the missing jams count as 0.
  EXPECT_EQ(GameManager::GetLevelPrice("forest02"), Price(0, 10));
  // Saved: a restart reads the service's state.
  engine::Runtime::Reset();
  EXPECT_EQ(GameManager::jams(), 40);
  EXPECT_EQ(GameManager::unlockedVehicles(), (std::vector<std::string>{"sprinter", "rover"}));
}

// "vehicles" is missing, so the section is dropped as a whole. The jams stay at 12 although a
// valid 40 was sent: a state is never taken over in part.
TEST_F(ServerManagerTest, IncompleteStateIsNotApplied) {
  GameManager::setJams(12);
  ServerManager* s = MakeClient();
  s->ParseResponse(json::parse(R"({"state": {"jams": 40, "coins": 99, "scores": {}}})"));
  EXPECT_EQ(GameManager::jams(), 12);
}

TEST_F(ServerManagerTest, AccountsAreReplacedWholesale) {
  ServerManager* s = MakeClient();
  s->ParseResponse(json::parse(R"({"accounts": [{"provider": "facebook", "id": "fb1"}, {"provider": "google", "id": "g1"}]})"));
  EXPECT_EQ(s->_accounts.size(), 2u);
  // Three entries leave one account. The two for google share a key and end as "g2", since the
  // number 5 is no usable id; the entry without a provider is dropped; facebook goes because the
  // old list does not survive.
  s->ParseResponse(json::parse(R"({"accounts": [{"provider": "google", "id": 5}, {"provider": "google", "id": "g2"},
                                                {"id": "nobody"}]})"));
  ASSERT_EQ(s->_accounts.size(), 1u);
  EXPECT_EQ(s->_accounts.at("google"), "g2");
  s->ParseResponse(json::parse(R"({"accounts": [{"provider": "google", "id": null}]})"));
  // A null id still keeps the provider in the map, with no value. at() would throw if the entry
  // had been left out.
  EXPECT_FALSE(s->_accounts.at("google").has_value());
}

TEST_F(ServerManagerTest, RefreshSendsTheOpeningAddressOnlyWhenThereIsOneAndApplies) {
  Start(json::object());
  service().Script("/refresh", json::parse(R"({"profile": {"nick": "Fresh"}})"));
  ServerManager::Refresh();
  ASSERT_TRUE(Until([] { return GameManager::nick() == "Fresh"; }));
  // Without an opening address the body is an empty object, not one with a null url.
  EXPECT_EQ(service().lastBody("/refresh"), json::object());
  // Opened with an invitation address: the start and every refresh carry it.
  DesktopDevice::SetLaunch({std::string("cragway://i/ABCD2345"), false});
  ServerManager::Refresh();
  ASSERT_TRUE(Until([&] { return service().count("/refresh") == 2; }));
  EXPECT_EQ(service().lastBody("/refresh"), json::parse(R"({"url": "cragway://i/ABCD2345"})"));
  ServerManager::SendStart();
  // Waits for the second request and not for Initialized(), which is already true from the start
  // at the top of the test.
  ASSERT_TRUE(Until([&] { return service().count("/start") == 2; }));
  EXPECT_EQ(service().lastBody("/start")["url"], "cragway://i/ABCD2345");
  // The launch data is set through a static call and is not tied to this client, so it is cleared
  // for the tests that follow.
  DesktopDevice::SetLaunch({});
}

TEST_F(ServerManagerTest, EventsCarryTheirOwnIdentifierTheValueAndTheDevice) {
  Start(json::object());
  // The extra fields try to override two reserved ones. The arguments must win: the event stays
  // "ad.show" and the value 0, not "other" and 9.
  ServerManager::LogEvent("ad.show", 0, json{{"placement", "freeGift"}, {"value", 9}, {"event", "other"}});
  ServerManager::LogEvent("ad.show", 0, json{{"placement", "freeGift"}});
  ASSERT_TRUE(Until([&] { return service().count("/event") == 2; }));
  std::vector<json> bodies;
  for (const auto& r : service().received())
    if (r.path == "/api/simple/event") bodies.push_back(json::parse(r.body));
  for (const json& b : bodies) {
    EXPECT_EQ(b["placement"], "freeGift");
    EXPECT_EQ(b["event"], "ad.show");
    EXPECT_EQ(b["value"], 0);
    EXPECT_TRUE(IsGuidText(b["uuid"]));
    ExpectDeviceInfo(b);
    // Ten keys: placement, event, value and uuid, plus the six device keys. The count catches
    // stray fields, and holds for both events because the overriding extras add no new key.
    EXPECT_EQ(b.size(), 10u) << b.dump();
  }
  EXPECT_NE(bodies[0]["uuid"], bodies[1]["uuid"]);
}

// The callback must be called in every case, but with true only for a 200 whose "success" is true.
// Anything unclear counts as a refusal.
TEST_F(ServerManagerTest, VehiclePurchaseWaitsForTheVerdict) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool offline;
    bool verdict;
  };
  // The 404 case carries a confirming body on purpose: the status has to outweigh it.
  for (Case c : {Case{"confirmed", 200, R"({"success": true})", false, true},
                 Case{"empty answer", 200, "{}", false, false},
                 Case{"refused", 200, R"({"success": false, "reason": "not enough gems"})", false, false},
                 Case{"null", 200, R"({"success": null})", false, false},
                 Case{"status 404", 404, R"({"success": true})", false, false},
                 Case{"offline", 0, "", true, false}}) {
    SCOPED_TRACE(c.name);
    engine::Runtime::Reset();
    UseService(c.offline ? ServiceSettings::Offline() : ServiceSettings::Address(service().base(), tls().caFile()));
    service().Script("/buy", c.status, c.body);
    MakeClient();
    // Empty means not answered yet, which a plain bool could not tell from a refusal.
    std::optional<bool> verdict;
    ServerManager::BuyVehicle("crystal", [&](bool ok) { verdict = ok; });
    ASSERT_TRUE(Until([&] { return verdict.has_value(); }));
    EXPECT_EQ(*verdict, c.verdict);
    if (!c.offline) EXPECT_EQ(service().lastBody("/buy"), json::parse(R"({"type":"vehicle","vehicle":"crystal"})"));
  }
}

// Goes through the game manager instead of calling the client, which proves that the two are
// connected and that the gems are taken only on a confirmed verdict.
TEST_F(ServerManagerTest, GameManagerPurchasesReachTheClient) {
  MakeClient();
  service().Script("/buy", json{{"success", true}});
  GameManager::setJams(70);
  const engine::Prefab* crystal = engine::PrefabRef{"Vehicles/crystal"}.get();
  ASSERT_NE(crystal, nullptr);
  const VehicleIdentity* v = crystal->root().GetComponent<VehicleIdentity>();
  ASSERT_NE(v, nullptr);
  std::optional<bool> verdict;
  // The true returned here means that the purchase is under way; whether it succeeds comes later
  // through the callback.
  ASSERT_TRUE(GameManager::UnlockVehicle(*v, {}, [&](bool ok) { verdict = ok; }));
  EXPECT_EQ(GameManager::jams(), 70);  // not before the verdict
  ASSERT_TRUE(Until([&] { return verdict.has_value(); }));
  EXPECT_TRUE(*verdict);
  // The crystal costs 60 gems, so 70 leaves 10.
  EXPECT_EQ(GameManager::jams(), 10);
  EXPECT_TRUE(GameManager::IsVehicleUnlocked("crystal"));
}

TEST_F(ServerManagerTest, LevelPurchaseReportIsAppliedAndAlwaysAnnounced) {
  MakeClient();
  GameManager::setCoins(5000);
  GameManager::SetLevelPrices({{"forest02", Price(0, 1500)}, {"forest03", Price(4, 0)}});
  service().Script("/buy", json::parse(R"({"levels": {"forest03": {"price": {"jams": 4}, "jams": 4}}})"));
  int announced = 0;
  auto subscription = GameManager::SubscribeOnStateChanged([&] { ++announced; });
  ASSERT_TRUE(GameManager::BuyLevel("forest02"));
  ASSERT_TRUE(Until([&] { return service().count("/buy") == 1 && GameManager::GetLevelPrice("forest03"); }));
  EXPECT_EQ(service().lastBody("/buy"),
            json::parse(R"({"type":"level","level":"forest02","price":{"jams":0,"coins":1500}})"));
  // A failed report still announces.
  engine::Runtime::Reset();
  UseService(ServiceSettings::Offline());
  MakeClient();
  announced = 0;
  auto again = GameManager::SubscribeOnStateChanged([&] { ++announced; });
  // Set back after subscribing, because the check below expects exactly one announcement.
  announced = 0;
  // Calls the client directly, so no local purchase takes place in the game manager and the one
  // announcement has to come from the failed report.
  ServerManager::BuyLevel("forest04", Price(0, 10));
  Until([&] { return announced > 0; }, 1);
  EXPECT_EQ(announced, 1);
}

TEST_F(ServerManagerTest, ConsumedGiftIsForgottenBeforeTheRequestLeaves) {
  ServerManager* s = Start(json::parse(R"({"gift": {"message": "Hi", "jams": 7}})"));
  ASSERT_TRUE(s->gift());
  ServerManager::ConsumeGift();
  // The gift is gone as soon as the call returns, while the service has not received anything yet.
  // It therefore cannot be consumed a second time while the request is on its way.
  EXPECT_FALSE(s->gift().has_value());
  EXPECT_EQ(service().count("/gift"), 0u);
  ASSERT_TRUE(Until([&] { return service().count("/gift") == 1; }));
  json body = service().lastBody("/gift");
  EXPECT_EQ(body["action"], "delete");
  ExpectDeviceInfo(body);
  // Seven keys: the action and the six device keys.
  EXPECT_EQ(body.size(), 7u);
}

TEST_F(ServerManagerTest, DeviceRegistrationSendsBothKeysEvenWhenOneIsNone) {
  MakeClient();
  ServerManager::RegisterDevice(std::string("push-user"), std::nullopt);
  ASSERT_TRUE(Until([&] { return service().count("/register_device") == 1; }));
  // A missing identifier is sent as an explicit null here, unlike in the start request, which
  // leaves both keys out.
  EXPECT_EQ(service().lastBody("/register_device"), json::parse(R"({"oneSignalId":"push-user","msgId":null})"));
}

// Building a request does not send it: both are made first and then sent one after the other.
// Neither needs a finished start.
TEST_F(ServerManagerTest, RequestsCarryTheIdentityHeadersOnlyToTheService) {
  ServerManager* s = MakeClient();
  auto own = s->BinaryRequest("/ride/x/ghost", "GHO");
  ASSERT_TRUE(own);
  // An address outside the service on a port where no answer is expected, so the request finishes
  // but does not count as valid.
  auto other = s->AddressRequest("GET", "https://127.0.0.1:1/elsewhere");
  ASSERT_TRUE(other);
  own->Send();
  ASSERT_TRUE(Until([&] { return own->isDone(); }));
  const TestRequest r = service().last("/ride/x/ghost");
  EXPECT_EQ(r.header("Content-Type"), "application/binary");
  EXPECT_EQ(r.body, "GHO");
  EXPECT_FALSE(r.header("CW-Profile-UUID").empty());
  other->Send();
  ASSERT_TRUE(Until([&] { return other->isDone(); }));
  EXPECT_FALSE(ServerManager::isValid(other.get()));
}

// Without a client the static calls fall back to defaults: not initialized, built-in
// configuration, no friends. Once there is one, a second does not replace it: the first stays the
// instance and, after a frame, is the only one found.
TEST_F(ServerManagerTest, OnlyOneClientLivesAndWithoutOneTheCallsDoNothing) {
  EXPECT_FALSE(ServerManager::Initialized());
  ServerManager::SendStart();
  ServerManager::LogEvent("pause", 0);
  EXPECT_EQ(ServerManager::RemoteConfiguration(), RemoteConfiguration{});
  EXPECT_FALSE(ServerManager::Friends().has_value());
  ServerManager* first = MakeClient();
  MakeClient();
  Frames(1);
  EXPECT_EQ(ServerManager::instance(), first);
  EXPECT_EQ(engine::GameObject::FindObjectsOfType<ServerManager>().size(), 1u);
  // Covers the whole test: neither the calls made without a client nor the creation of clients may
  // send anything by itself.
  EXPECT_EQ(service().received().size(), 0u);
}

// Makes no client of its own: loading the scene has to create it and send the start. The 6 differs
// from the built-in 3, so it can only come from the scripted answer.
TEST_F(ServerManagerTest, StartUpMakesTheClientFromItsTemplateAndSendsTheStart) {
  service().Script("/start", json::parse(R"({"configuration": {"freeGift": 6}})"));
  engine::SceneManager::LoadSceneNow("Intro");
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  EXPECT_EQ(service().count("/start"), 1u);
  EXPECT_EQ(GameServices::remoteConfiguration().freeGift, 6);
  // The client is the game state's online client: a report reaches the service.
  GameServices::online().LogEvent("pause", 0, nullptr);
  ASSERT_TRUE(Until([&] { return service().count("/event") == 1; }));
  EXPECT_EQ(service().lastBody("/event")["event"], "pause");
  // It outlives the start-up scene.
  ASSERT_TRUE(Until([] { return engine::GameObject::FindObjectOfType<Intro>() == nullptr; }));
  // Checked only after the Intro object is gone, since before that the client's survival would
  // prove nothing.
  EXPECT_NE(ServerManager::instance(), nullptr);
}

}  // namespace
}  // namespace cragway::test
