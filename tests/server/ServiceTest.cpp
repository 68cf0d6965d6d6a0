// The service's answers to the calls of the game, over TLS on loopback, on
// both storage engines.
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/server/ServerTestSupport.h"

namespace cragway::server::test {
namespace {

// The keys that the start, gift and event bodies have in common. The profile goes in twice, as
// "player" and as "playerUuid". The device identifier in who.device is left out, so no body built
// from this carries it; the profile test relies on that when it calls with the same body under a
// differently written device.
json DeviceKeys(const Identity& who) {
  return json{{"player", who.profile}, {"playerUuid", who.profile}, {"version", who.version},
              {"platform", who.platform}, {"deviceModel", "Test Machine"}, {"osVersion", "Linux 6.1"}};
}

// Without a state the "state" key is missing altogether, not null. The tests use that difference:
// a start with a state replaces what is stored, one without leaves it alone.
json StartBody(const Identity& who, const std::optional<json>& state) {
  json body{{"tzOffset", 3600}, {"language", "en"}, {"preferredLanguage", "en-GB"}, {"device", "desktop-1"}};
  body.update(DeviceKeys(who));
  if (state) body["state"] = *state;
  return body;
}

// An empty vehicle list is replaced by one rover, so a state made here has at least one vehicle.
// The vehicle counts below build on that: 1 after a plain State(5, 10), 2 after one purchase.
json State(int jams, int coins, json vehicles = json::object(), json scores = json::object()) {
  if (vehicles.empty()) vehicles = json{{"rover", {1, 1, 1, 1}}};
  return json{{"jams", jams}, {"coins", coins}, {"vehicles", vehicles}, {"scores", scores}};
}

json Score(double progress, bool completed, int distance, double time) {
  return json{{"progress", progress}, {"completed", completed}, {"distance", distance}, {"time", time}};
}

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The macro returns from SetUp when there is no PostgreSQL. The test body is then not run, so
  // the bodies may use `service` without checking it for null.
  void SetUp() override {
    std::string database;
    if (GetParam() == "postgresql") {
      CRAGWAY_REQUIRE_POSTGRES(url);
      database = *url;
    }
    service = std::make_unique<RunningService>(database);
  }

  // Sends a start and returns the numeric id that the storage calls take. It uses EXPECT because
  // gtest's ASSERT macros need a function returning void. After a failed start the missing id
  // makes get() throw, which fails the test as well.
  int64_t Started(const Identity& who, const std::optional<json>& state) {
    Reply r = service->Call("start", StartBody(who, state), who);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body["profile"]["playerId"].get<int64_t>();
  }

  // Sends the vehicle's name but no price, so the amount charged has to come from the service's
  // own catalog.
  Reply Buy(const Identity& who, const std::string& vehicle) {
    return service->Call("buy", json{{"type", "vehicle"}, {"vehicle", vehicle}}, who);
  }

  std::unique_ptr<RunningService> service;
};

TEST_P(ServiceTest, StartAnswersProfileConfigurationPricesGiftAndMessage) {
  Identity who = NewIdentity();
  Reply first = service->Call("start", StartBody(who, std::nullopt), who);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const json& profile = first.body["profile"];
  EXPECT_EQ(profile["uuid"], who.profile);
  ASSERT_TRUE(profile["playerId"].is_number_integer());
  ASSERT_TRUE(profile["invite"].is_string());
  EXPECT_EQ(profile["invite"].get<std::string>().size(), 8u);
  // ordered_json compares objects key by key in their order, so the same configuration in another
  // order would be unequal. Parsing both sides as plain nlohmann::json, which sorts its keys,
  // makes the order irrelevant.
  EXPECT_EQ(nlohmann::json::parse(first.body["configuration"].dump()),
            nlohmann::json::parse(R"({"freeGift": 5, "adsGameOverReward": 800, "levelCoins": {"forest01": 350}})"));
  EXPECT_EQ(first.body["accounts"], json::array());
  EXPECT_EQ(first.body["friends"], json::array());
  // Every priced level, the price usable as its own object or beside it.
  const json& levels = first.body["levels"];
  ASSERT_EQ(levels.size(), 3u) << levels.dump();
  // This comparison does depend on key order: both sides are ordered_json, so "jams" has to come
  // before "coins" in the answer.
  EXPECT_EQ(levels["forest02"]["price"], json::parse(R"({"jams": 0, "coins": 1500})"));
  EXPECT_EQ(levels["forest02"]["coins"], 1500);
  EXPECT_EQ(levels["canyon01"]["price"]["jams"], 10);
  EXPECT_EQ(first.body["gift"], json::parse(R"({"message": "Welcome back!", "jams": 7})"));
  EXPECT_EQ(first.body["message"],
            json::parse(R"({"title": "News", "messages": ["Line one", "Line two"], "url": "https://example.invalid/news"})"));
  // The device identifier is never given back.
  EXPECT_EQ(first.body.dump().find(who.device), std::string::npos);

  // Same identity, no state: what differs from the first answer can only come from what the
  // service remembered of that call.
  Reply second = service->Call("start", StartBody(who, std::nullopt), who);
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(second.body["profile"], profile) << "the same profile on every start";
  EXPECT_FALSE(second.body.contains("message")) << "a message is shown once";
  EXPECT_TRUE(second.body.contains("gift")) << "a gift waits until it is taken";

  // A refresh brings the prices again but not the waiting gift, which the start just before still
  // offered.
  Reply refresh = service->Call("refresh", json::object(), who);
  ASSERT_EQ(refresh.status, 200);
  EXPECT_EQ(refresh.body["levels"], levels);
  EXPECT_FALSE(refresh.body.contains("gift"));
}

TEST_P(ServiceTest, StartWithStateReplacesTheMirrorAndWithoutStateKeepsIt) {
  Identity who = NewIdentity();
  // "sprinter" stands before "rover" on purpose. A container that sorts its keys would turn them
  // round, and the order check below would catch it.
  json vehicles{{"sprinter", {3, 0, 5, 1}}, {"rover", {1, 2, 3, 4}}};
  json scores{{"forest01", Score(1, true, 812, 95.4)}, {"forest02", Score(0.25, false, 120, 30)}};
  int64_t id = Started(who, State(70, 2500, vehicles, scores));
  // Reads through a second view of the database, so this checks what was really stored and not
  // what the service holds in memory.
  MirrorState m = service->storage().LoadState(id);
  EXPECT_EQ(m.jams, 70);
  EXPECT_EQ(m.coins, 2500);
  ASSERT_EQ(m.vehicles.size(), 2u);
  EXPECT_EQ(m.vehicles[0].vehicle, "sprinter") << "vehicles keep the game's order";
  EXPECT_EQ(m.vehicles[0].upgrades, (std::array<int64_t, 4>{3, 0, 5, 1}));
  ASSERT_EQ(m.scores.size(), 2u);
  EXPECT_EQ(m.scores[0].level, "forest01");
  EXPECT_TRUE(m.scores[0].completed);
  EXPECT_EQ(m.scores[0].distance, 812);
  EXPECT_DOUBLE_EQ(m.scores[0].time, 95.4);

  // A level the player has is no longer for sale.
  Reply again = service->Call("start", StartBody(who, std::nullopt), who);
  ASSERT_EQ(again.status, 200);
  // The stored score for forest02 has progress 0.25 and is not completed. Having any score is
  // enough here to take the level off the price list.
  EXPECT_FALSE(again.body["levels"].contains("forest02"));
  EXPECT_TRUE(again.body["levels"].contains("forest03"));
  MirrorState kept = service->storage().LoadState(id);
  EXPECT_EQ(kept.jams, 70);
  EXPECT_EQ(kept.vehicles.size(), 2u);

  // The new state has one rover and no scores. Two vehicles become one and two scores become none,
  // so the mirror is replaced as a whole and not merged.
  Started(who, State(5, 10));
  MirrorState replaced = service->storage().LoadState(id);
  EXPECT_EQ(replaced.jams, 5);
  ASSERT_EQ(replaced.vehicles.size(), 1u);
  EXPECT_TRUE(replaced.scores.empty());
}

TEST_P(ServiceTest, VehiclePurchaseConfirmedOnlyForKnownGemVehiclesThePlayerCanPay) {
  Identity rich = NewIdentity();
  // 70 gems against a price of 60 leaves 10. A second charge could not be paid from that, and it
  // would show in the balance.
  int64_t id = Started(rich, State(70, 0));
  Reply bought = Buy(rich, "crystal");  // 60 gems in the catalog
  ASSERT_EQ(bought.status, 200);
  EXPECT_EQ(bought.body["success"], true);
  MirrorState m = service->storage().LoadState(id);
  EXPECT_EQ(m.jams, 10);
  ASSERT_EQ(m.vehicles.size(), 2u);
  // The bought vehicle is added behind the rover that State() put first.
  EXPECT_EQ(m.vehicles[1].vehicle, "crystal");

  // The same request again: confirmed, not charged twice.
  Reply repeated = Buy(rich, "crystal");
  EXPECT_EQ(repeated.body["success"], true);
  EXPECT_EQ(service->storage().LoadState(id).jams, 10);

  Identity poor = NewIdentity();
  // One gem short of the price of 60. The 100000 coins show that coins do not stand in for gems.
  int64_t poorId = Started(poor, State(59, 100000));
  Reply refused = Buy(poor, "crystal");
  ASSERT_EQ(refused.status, 200);
  EXPECT_EQ(refused.body["success"], false);
  EXPECT_EQ(service->storage().LoadState(poorId).jams, 59);
  EXPECT_EQ(service->storage().LoadState(poorId).vehicles.size(), 1u);
  // The refusal left no ledger entry: once the gems are there it goes through.
  Started(poor, State(60, 0));
  // Exactly the price is enough: 60 - 60 = 0.
  EXPECT_EQ(Buy(poor, "crystal").body["success"], true);
  EXPECT_EQ(service->storage().LoadState(poorId).jams, 0);

  // A name missing from the catalog is a 404. A known vehicle that cannot be bought this way is a
  // 200 with "success" false, as with the coin vehicle next.
  Reply unknown = Buy(rich, "nosuchvehicle");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body["success"], false);
  Reply coins = Buy(poor, "sprinter");  // sold for coins, not gems
  ASSERT_EQ(coins.status, 200);
  EXPECT_EQ(coins.body["success"], false);
  Reply soon = Buy(rich, "prototype");  // coming soon, no price
  EXPECT_EQ(soon.body["success"], false);
}

TEST_P(ServiceTest, SimultaneousPurchasesChargeOnce) {
  Identity who = NewIdentity();
  int64_t id = Started(who, State(70, 0));
  std::vector<std::thread> buyers;
  // One int per thread: neighbouring elements may be written at the same time without a race,
  // which the packed bits of vector<bool> would not allow. The -1 marks a thread that stored no
  // result, and it fails the check for 1.
  std::vector<int> confirmed(8, -1);
  for (int i = 0; i < 8; ++i) {
    // `i` is copied because the loop goes on changing it. The rest is captured by reference, which
    // holds because all threads are joined before those variables go out of scope.
    buyers.emplace_back([&, i] {
      Reply r = Buy(who, "crystal");
      confirmed[i] = r.status == 200 && r.body["success"] == true;
    });
  }
  for (auto& t : buyers) t.join();
  // All eight callers get a confirmation, yet the balance falls once, from 70 to 10. Losing the
  // race is treated like repeating a request, not like a refusal.
  for (int c : confirmed) EXPECT_EQ(c, 1);
  EXPECT_EQ(service->storage().LoadState(id).jams, 10);
}

TEST_P(ServiceTest, LevelPurchaseIsRecordedOnceAndAnsweredWithFreshPrices) {
  Identity who = NewIdentity();
  int64_t id = Started(who, State(8, 2000));
  json body{{"type", "level"}, {"level", "forest02"}, {"price", {{"jams", 0}, {"coins", 1500}}}};
  Reply r = service->Call("buy", body, who);
  ASSERT_EQ(r.status, 200) << r.body.dump();
  // The started state had no scores, so forest02 leaves the price list because of the purchase
  // itself.
  EXPECT_FALSE(r.body["levels"].contains("forest02"));
  EXPECT_TRUE(r.body["levels"].contains("forest03"));
  EXPECT_TRUE(r.body.contains("profile"));
  EXPECT_FALSE(r.body.contains("state"));
  // 2000 - 1500 = 500 coins; the 8 gems play no part, as the price in gems is 0.
  EXPECT_EQ(service->storage().LoadState(id).coins, 500);
  // The repeat is answered with 200 although the 500 coins left could not pay 1500 again.
  ASSERT_EQ(service->Call("buy", body, who).status, 200);
  EXPECT_EQ(service->storage().LoadState(id).coins, 500) << "a repeated report is not charged again";
  body["level"] = "nosuchlevel";
  EXPECT_EQ(service->Call("buy", body, who).status, 404);
}

TEST_P(ServiceTest, GiftIsOfferedUntilTakenAndTakenOnce) {
  Identity who = NewIdentity();
  int64_t id = Started(who, State(3, 0));
  json take = DeviceKeys(who);
  // "delete" is the action that takes the gift; the last check shows that another word is refused
  // with 400.
  take["action"] = "delete";
  Reply r = service->Call("gift", take, who);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["success"], true);
  // 3 gems from the started state and 7 from the gift make 10. Taking it a second time must leave
  // the 10 as it is.
  EXPECT_EQ(service->storage().LoadState(id).jams, 10) << "the gift's gems join the mirror";
  Reply next = service->Call("start", StartBody(who, std::nullopt), who);
  EXPECT_FALSE(next.body.contains("gift"));
  EXPECT_EQ(service->Call("gift", take, who).body["success"], false);
  EXPECT_EQ(service->storage().LoadState(id).jams, 10);
  take["action"] = "keep";
  EXPECT_EQ(service->Call("gift", take, who).status, 400);
}

TEST_P(ServiceTest, EventsAreStoredOnceByTheirUuid) {
  Identity who = NewIdentity();
  json event{{"placement", "freeGift"}, {"uuid", NewGuidText()}, {"event", "ad.show"}, {"value", 0}};
  // Adds the device keys to the event, so the check of the stored data can show that they are not
  // kept there.
  event.update(DeviceKeys(who));
  Reply first = service->Call("event", event, who);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["duplicate"], false);
  // A resent event gets a 200 with "duplicate" true, so a client that missed the first answer can
  // send it again without an error.
  Reply again = service->Call("event", event, who);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["duplicate"], true);
  EXPECT_EQ(service->storage().CountEvents(), 1);
  auto stored = service->storage().FindEvent(event["uuid"]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->event, "ad.show");
  // Only the placement is left in the data. The uuid, the event name, the value and the device
  // keys of the request do not turn up in it.
  EXPECT_EQ(json::parse(stored->data), json::parse(R"({"placement": "freeGift"})"));
  // The placement stays the same and the uuid is new, so the count goes up to 2.
  event["uuid"] = NewGuidText();
  event["event"] = "rate.rated";
  event["value"] = 4;
  EXPECT_EQ(service->Call("event", event, who).status, 200);
  EXPECT_EQ(service->storage().CountEvents(), 2);
}

TEST_P(ServiceTest, DeviceRegistrationTakesTextsOrNulls) {
  Identity who = NewIdentity();
  EXPECT_EQ(service->Call("register_device", json{{"oneSignalId", "user-1"}, {"msgId", nullptr}}, who).status, 200);
  EXPECT_EQ(service->Call("register_device", json{{"oneSignalId", nullptr}, {"msgId", "token"}}, who).status, 200);
  // A missing key is not the same as null: "msgId" has to be present even when there is nothing to
  // say.
  EXPECT_EQ(service->Call("register_device", json{{"oneSignalId", "user-1"}}, who).status, 400);
}

TEST_P(ServiceTest, ProfileClaimedFromAnotherDeviceIsRefused) {
  Identity owner = NewIdentity();
  int64_t id = Started(owner, State(70, 0));
  // The owner's profile with another device; version and platform keep their defaults, so the
  // device is all that tells the two callers apart.
  Identity thief{owner.profile, NewGuidText()};
  // Carries a state with 9999 gems so that a refusal which still stored the body would show. The
  // purchase below would likewise take 60 gems, and the final check for 70 covers both.
  Reply start = service->Call("start", StartBody(thief, State(9999, 9999)), thief);
  EXPECT_EQ(start.status, 403);
  EXPECT_FALSE(start.body.contains("profile"));
  EXPECT_EQ(Buy(thief, "crystal").status, 403);
  json event{{"uuid", NewGuidText()}, {"event", "pause"}, {"value", 0}};
  EXPECT_EQ(service->Call("event", event, thief).status, 403);
  EXPECT_EQ(service->storage().CountEvents(), 0);
  MirrorState m = service->storage().LoadState(id);
  EXPECT_EQ(m.jams, 70) << "nothing of the refused calls reached the mirror";
  // The owner's device in capitals is the same device.
  Identity shouting = owner;
  // toupper is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : shouting.device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(service->Call("start", StartBody(owner, std::nullopt), shouting).status, 200);
}

TEST_P(ServiceTest, RestartKeepsProfilesAndMigratesOnce) {
  // A database that outlives the service: a SQLite file of this test's own,
  // or the fixture's PostgreSQL database.
  const std::string dir = GetParam() == "sqlite" ? MakeTempDir("restart") : std::string();
  const std::string database = dir.empty() ? service->database() : "sqlite:" + dir + "/service.sqlite";
  // Reset first, because assigning the result of make_unique directly would start the new service
  // before the old one was destroyed, and both would have the database open at once. The same
  // holds for the second reset below.
  service.reset();
  service = std::make_unique<RunningService>(database);
  Identity who = NewIdentity();
  int64_t id = Started(who, State(12, 34));
  service.reset();
  service = std::make_unique<RunningService>(database);
  EXPECT_EQ(service->storage().SchemaVersion(), LatestSchemaVersion());
  // No state is sent, so the same id and the 12 gems can only come from the database.
  EXPECT_EQ(Started(who, std::nullopt), id);
  EXPECT_EQ(service->storage().LoadState(id).jams, 12);
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

// Runs each test once per engine. The lambda turns the parameter into the end of the test's name,
// where gtest takes only letters, digits and underscores, so a new value has to keep to those.
INSTANTIATE_TEST_SUITE_P(Engines, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace cragway::server::test
