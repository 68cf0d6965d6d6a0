/*
 * Turns the game's requests into JSON replies, working over the storage, the catalog and an
 * in-memory rank index. Handle applies the rate limits, lets the endpoint's method check the body
 * and return an Action, then binds the profile and runs that Action. The index mirrors the best
 * rides in the storage: rides, ghost checks and deletions change both and announce it, and other
 * processes follow through ApplyRankChange. Recording a ride and storing its ghost hold the
 * profile's lock so that storage and index change in the same order.
 */
#include "server/Api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "server/ApiContext.h"
#include "server/Avatar.h"
#include "server/Invitations.h"
#include "server/JsonInput.h"
#include "server/SignInStore.h"

namespace cragway::server {

using json = nlohmann::ordered_json;

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr size_t kIdentifierLength = 64;
constexpr size_t kUrlLength = 2048;
constexpr size_t kMaxEntries = 512;  // vehicles or scores in one state

// The device information keys of the game's bodies ("player" and
// "playerUuid" must name the profile of the headers).
const std::set<std::string>& DeviceInfoKeys() {
  // Event also uses this set, to leave these keys out of the data it stores; a key added here
  // disappears from stored events too.
  static const std::set<std::string> keys = {"player", "playerUuid", "version", "platform", "deviceModel",
                                             "osVersion"};
  return keys;
}

// A missing key passes. A present one is compared in its canonical form, so profileUuid must be
// canonical as well.
void CheckPlayer(const json& body, const char* key, const std::string& profileUuid) {
  auto v = OptText(body, key, 64);
  if (!v) return;
  auto guid = CanonicalGuid(*v);
  if (!guid) throw ApiError(400, std::string("\"") + key + "\" is not a GUID");
  if (*guid != profileUuid) throw ApiError(400, std::string("\"") + key + "\" is not the profile of the headers");
}

// The version and platform of the body are only checked; the values kept are those of the caller,
// taken from the headers.
DeviceInfo ReadDeviceInfo(const json& body, const Caller& caller) {
  CheckPlayer(body, "player", caller.profileUuid);
  CheckPlayer(body, "playerUuid", caller.profileUuid);
  OptText(body, "version", 64);
  OptText(body, "platform", 64);
  DeviceInfo info;
  info.version = caller.version;
  info.platform = caller.platform;
  info.deviceModel = OptText(body, "deviceModel");
  info.osVersion = OptText(body, "osVersion");
  return info;
}

// Returns the key unchanged or throws, so a caller can use the result directly; `what` only words
// the error.
std::string Identifier(const std::string& key, const char* what) {
  if (key.empty()) throw ApiError(400, std::string("an empty ") + what + " identifier");
  CheckText(key, std::string(what) + " identifier", kIdentifierLength);
  return key;
}

// Reads the game's whole mirrored progress. One bad entry refuses the entire state, so a partly
// read state never reaches the storage. The size test comes before the loops to bound their work.
MirrorState ReadState(const json& state) {
  MirrorState s;
  s.jams = Int(state, "jams", 0, kInt32Max);
  s.coins = Int(state, "coins", 0, kInt32Max);
  const json& vehicles = Object(state, "vehicles");
  const json& scores = Object(state, "scores");
  if (vehicles.size() > kMaxEntries || scores.size() > kMaxEntries) throw ApiError(400, "the state is too large");
  for (const auto& [id, levels] : vehicles.items()) {
    VehicleState v;
    v.vehicle = Identifier(id, "vehicle");
    if (!levels.is_array() || levels.size() != 4)
      throw ApiError(400, "each vehicle of the state must hold an array of four upgrade levels");
    for (size_t i = 0; i < 4; ++i) {
      // The type is tested before the value is read. An unsigned number too large for int64_t
      // turns negative in get, so the test against 0 refuses it as well.
      if (!levels[i].is_number_integer() || levels[i].get<int64_t>() < 0 || levels[i].get<int64_t>() > kInt32Max)
        throw ApiError(400, "upgrade levels must be integers from 0");
      v.upgrades[i] = levels[i].get<int64_t>();
    }
    s.vehicles.push_back(v);
  }
  for (const auto& [level, score] : scores.items()) {
    ScoreState sc;
    sc.level = Identifier(level, "level");
    if (!score.is_object()) throw ApiError(400, "each score of the state must be an object");
    // Fields missing from a score count as no progress, not completed, distance 0 and time 0;
    // fields that are present must be in range.
    sc.progress = score.contains("progress") ? Number(score, "progress", 0, 1) : 0;
    sc.completed = score.contains("completed") ? Bool(score, "completed") : false;
    sc.distance = OptInt(score, "distance", 0, kInt32Max).value_or(0);
    sc.time = score.contains("time") ? Number(score, "time", 0, 1e9) : 0;
    s.scores.push_back(sc);
  }
  return s;
}

json ErrorBody(const std::string& message) { return json{{"error", message}}; }

}  // namespace


// Rides, ghosts and leaderboards each get a pair of buckets, one per profile and one per address.
// The ghost pair has the limits of the ride pair but counts separately.
Api::Api(Storage& storage, const Catalog& catalog, ConfigSource config, Clock clock, ErrorLog log, RideOptions rides)
    : storage_(storage),
      catalog_(catalog),
      config_(std::move(config)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      rides_(rides),
      index_(std::make_unique<RankIndex>()),
      rideProfile_(std::make_unique<TokenBuckets>(rides.limits.ridePerProfile)),
      rideAddress_(std::make_unique<TokenBuckets>(rides.limits.ridePerAddress)),
      ghostProfile_(std::make_unique<TokenBuckets>(rides.limits.ridePerProfile)),
      ghostAddress_(std::make_unique<TokenBuckets>(rides.limits.ridePerAddress)),
      boardProfile_(std::make_unique<TokenBuckets>(rides.limits.boardPerProfile)),
      boardAddress_(std::make_unique<TokenBuckets>(rides.limits.boardPerAddress)),
      profileLocks_(std::make_unique<std::array<std::mutex, 64>>()) {
  std::random_device random;
  // Marks this process's own announcements so that ApplyRankChange can skip them. It contains no
  // space, because the payload is split at spaces.
  processToken_ = std::to_string(random()) + "-" + std::to_string(random());
  ReloadRanks();
}

// Rebuilds the whole index from the storage, which also brings in changes whose announcements this
// process did not get.
void Api::ReloadRanks() const { index_->Replace(storage_.LoadBestRides()); }

// The payload is token, profile and level with spaces between, such as "11-22 42 hills"; the level
// "*" stands for all levels of the profile. An error here is only logged, since the caller's
// change is already stored.
void Api::AnnounceRankChange(int64_t profileId, const std::string& level) const {
  try {
    storage_.AnnounceRankChange(processToken_ + " " + std::to_string(profileId) + " " + level);
  } catch (const std::exception& e) {
    // The write itself stands; the other processes catch up at their next gap.
    if (log_) log_(std::string("rank change not announced: ") + e.what());
  }
}

// Takes in a change another process made. A payload that does not parse, or that carries this
// process's own token, is ignored.
void Api::ApplyRankChange(const std::string& payload) const {
  std::istringstream in(payload);
  std::string token, level;
  int64_t profileId = 0;
  if (!(in >> token >> profileId >> level) || token == processToken_) return;
  if (level == "*") {
    index_->RemovePlayer(profileId);
    return;
  }
  // The payload only says where to look; the ride itself is read from the storage. A notice that
  // arrives twice or late therefore still ends with the stored state, and a missing best ride
  // removes the entry.
  if (auto best = storage_.LoadBestRide(profileId, level)) index_->Put(*best);
  else index_->Remove(profileId, level);
}

Api::~Api() = default;

// This list and the chain of conditions in Handle must agree: a name added only here would run
// RegisterDevice, the last branch of that chain.
bool Api::IsEndpoint(const std::string& name) {
  return name == "start" || name == "refresh" || name == "buy" || name == "gift" || name == "event" ||
         name == "register_device" || name == "ride" || name == "ride_ghost" || name == "leaderboards" ||
         name == "auth";
}

// Profiles share 64 mutexes by the remainder of their id: 1 and 65 both use number 1. Sharing only
// costs some waiting, but code that holds one of these locks must not ask for a second, which
// could be the same mutex.
std::mutex& Api::ProfileLock(int64_t profileId) const {
  return (*profileLocks_)[static_cast<size_t>(profileId) % profileLocks_->size()];
}

// Errors become replies here: an ApiError thrown by the checks or by the Action gives its own
// status and text, while any other exception gives a plain 500 and puts its details in the log
// only.
ApiReply Api::Handle(const ApiRequest& request) const {
  try {
    if (!IsEndpoint(request.endpoint)) throw ApiError(404, "no such call");
    Context c;
    c.caller = IdentifyCaller(request.headers);
    c.address = request.address;
    const std::string& e = request.endpoint;
    // Rides and leaderboard loads are limited per profile and per address
    // before anything else is looked at.
    if (e == "ride" || e == "ride_ghost" || e == "leaderboards") {
      // The steady clock keeps the buckets independent of changes to the system time; stored times
      // come from clock_ instead.
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      // A ride and its ghost upload draw on buckets of their own, so that
      // uploading what the service asked for never costs the next ride.
      TokenBuckets& perProfile = e == "leaderboards" ? *boardProfile_ : e == "ride" ? *rideProfile_ : *ghostProfile_;
      TokenBuckets& perAddress = e == "leaderboards" ? *boardAddress_ : e == "ride" ? *rideAddress_ : *ghostAddress_;
      int64_t wait = 0;
      // The address's bucket is asked only after the profile's has agreed, so `wait` comes from
      // whichever one refused.
      if (!perProfile.Take(c.caller.profileUuid, now, &wait) || !perAddress.Take(request.address, now, &wait)) {
        ApiReply reply{429, ErrorBody("too many requests")};
        // The reply never asks for a wait of 0: a `wait` of 0 becomes 1.
        reply.retryAfter = std::max<int64_t>(wait, 1);
        return reply;
      }
    }
    // The body is judged before anything is stored, so a refused request
    // leaves no trace (not even a new profile).
    Action action;
    // A ghost arrives as raw bytes, so its body must not go through the JSON parser.
    if (e == "ride_ghost") {
      action = RideGhost(request.args, request.body);
    } else {
      // This object ends with the block, before the Action runs. The endpoint methods must
      // therefore capture copies of what they need and no reference into the body.
      json body = ParseObject(request.body);
      action = e == "start"          ? Start(c.caller, body)
               : e == "refresh"      ? Refresh(c.caller, body)
               : e == "buy"          ? Buy(c.caller, body)
               : e == "gift"         ? Gift(c.caller, body)
               : e == "event"        ? Event(c.caller, body)
               : e == "ride"         ? Ride(c.caller, body)
               : e == "leaderboards" ? Leaderboards(c.caller, body, request.args)
               : e == "auth"         ? Auth(c.caller, body)
                                     : RegisterDevice(c.caller, body);
    }
    // Time and configuration are fetched once per request, so everything an Action stores has the
    // same time and a configuration change cannot split one answer.
    c.now = clock_();
    c.config = config_();
    BindResult bound = storage_.BindProfile(c.caller.profileUuid, c.caller.deviceHash, c.now);
    // Without links_, or without a link for this device, the request ends with 403. With one, the
    // linked profile replaces the bound one for the rest of the call.
    if (bound.binding == Binding::OtherDevice) {
      // A device that signed in to the profile's account may use it too.
      auto linked = links_ ? links_->LinkedProfile(c.caller.profileUuid, c.caller.deviceHash) : std::nullopt;
      if (!linked) throw ApiError(403, "this profile belongs to another device");
      bound.profile = *linked;
    }
    c.profile = bound.profile;
    return action(c);
  } catch (const ApiError& e) {
    return {e.status, ErrorBody(e.what())};
  } catch (const std::exception& e) {
    if (log_) log_(std::string("request failed: ") + e.what());
    return {500, ErrorBody("internal error")};
  }
}

// Checks the whole start report first and keeps only part of it. Values read without being
// assigned, such as "idfa" or "tracking", are there to refuse a wrong type or length.
Api::Action Api::Start(const Caller& caller, const json& body) const {
  DeviceInfo info = ReadDeviceInfo(body, caller);
  info.tzOffset = OptInt(body, "tzOffset", -86400, 86400);
  info.language = OptText(body, "language", 64);
  info.preferredLanguage = OptText(body, "preferredLanguage", 64);
  OptText(body, "device");  // the platform's own identifier: checked, not kept
  OptText(body, "idfa", 64);
  if (body.contains("lat")) Bool(body, "lat");
  auto url = OptText(body, "url", kUrlLength);
  OptText(body, "tracking");
  OptText(body, "installer");
  auto oneSignalId = OptText(body, "oneSignalId");
  auto msgId = OptText(body, "msgId");
  // A sign-in waiting for the start: a refused one does not spoil the
  // start, it only links nothing.
  std::optional<SignInAccountKey> subject;
  if (const json* signIn = OptObject(body, "auth")) {
    try {
      subject = CheckSignIn(*signIn);
    } catch (const ApiError& e) {
      if (log_) log_(std::string("sign-in with the start refused: ") + e.what());
    }
  }
  std::optional<MirrorState> state;
  if (const json* s = OptObject(body, "state")) state = ReadState(*s);

  return [=, this](Context& c) {
    // The start and its state are stored first; the steps after it add to the same profile and end
    // with the answer.
    storage_.RecordStart(c.profile.id, info, state, c.now);
    // A player's country comes once, from the operator's address ranges.
    if (!c.profile.country && c.config)
      if (auto country = c.config->CountryOf(c.address)) {
        storage_.SetCountry(c.profile.id, *country);
        // The profile in the context is updated too, so that this very answer already carries the
        // new country.
        c.profile.country = *country;
      }
    if (oneSignalId || msgId) storage_.RegisterDevice(c.profile.id, oneSignalId, msgId, c.now);
    // Runs before the answer is built, so a friendship made by the link is already in its friends
    // list.
    RedeemInvitation(c, url);
    // The pointer leads to the Action's own copy of the state, which lives until the call returns.
    if (subject) return ApiReply{200, SignedInAnswer(c, *subject, true, true, state ? &*state : nullptr)};
    return ApiReply{200, Answer(c, true, true, state ? &*state : nullptr)};
  };
}

// Gives the same answer as a start but without the gift, and may show the operator's message.
Api::Action Api::Refresh(const Caller&, const json& body) const {
  auto url = OptText(body, "url", kUrlLength);
  return [url, this](Context& c) {
    RedeemInvitation(c, url);
    return ApiReply{200, Answer(c, false, true)};
  };
}

// Handles two purchases with different replies: a vehicle is paid in gems at the catalog's price
// and answered with a success flag, a level is answered with the full player answer.
Api::Action Api::Buy(const Caller&, const json& body) const {
  const std::string type = Text(body, "type", 16);
  if (type == "vehicle") {
    const std::string vehicle = Identifier(Text(body, "vehicle", kIdentifierLength), "vehicle");
    return [=, this](Context& c) -> ApiReply {
      auto it = catalog_.vehicles.find(vehicle);
      // An unknown vehicle is a 404, while one without a gem price or one the player cannot afford
      // is a normal 200 with "success" false and a reason.
      if (it == catalog_.vehicles.end()) return {404, json{{"success", false}, {"error", "unknown vehicle"}}};
      auto price = it->second.GemPrice();
      if (!price) return {200, json{{"success", false}, {"reason", "not sold for gems"}}};
      if (storage_.BuyVehicle(c.profile.id, vehicle, *price, c.now) == Purchase::TooFew)
        return {200, json{{"success", false}, {"reason", "not enough gems"}}};
      return {200, json{{"success", true}}};  // charged now or by the same request before
    };
  }
  if (type == "level") {
    const std::string level = Identifier(Text(body, "level", kIdentifierLength), "level");
    const json& price = Object(body, "price");
    // A currency missing from the price counts as 0, so a level priced only in coins needs no
    // "jams".
    int64_t jams = OptInt(price, "jams", 0, kInt32Max).value_or(0);
    int64_t coins = OptInt(price, "coins", 0, kInt32Max).value_or(0);
    return [=, this](Context& c) -> ApiReply {
      if (!catalog_.HasLevel(level)) return {404, ErrorBody("unknown level")};
      storage_.BuyLevel(c.profile.id, level, jams, coins, c.now);
      return {200, Answer(c, false, false)};
    };
  }
  throw ApiError(400, "\"type\" must be \"vehicle\" or \"level\"");
}

// Marks the gift now on offer as taken. The gift is chosen by the configuration and not by the
// body; "success" is false when there is none or when the storage did not consume it.
Api::Action Api::Gift(const Caller& caller, const json& body) const {
  ReadDeviceInfo(body, caller);
  if (Text(body, "action", 16) != "delete") throw ApiError(400, "\"action\" must be \"delete\"");
  return [this](Context& c) {
    bool consumed = false;
    if (c.config->gift) consumed = storage_.ConsumeGift(c.profile.id, c.config->gift->id, c.config->gift->jams, c.now);
    return ApiReply{200, json{{"success", consumed}}};
  };
}

Api::Action Api::Event(const Caller& caller, const json& body) const {
  ReadDeviceInfo(body, caller);
  auto uuid = CanonicalGuid(Text(body, "uuid", 64));
  if (!uuid) throw ApiError(400, "\"uuid\" is not a GUID");
  EventRecord e;
  e.uuid = *uuid;
  e.event = Text(body, "event", kIdentifierLength);
  if (e.event.empty()) throw ApiError(400, "\"event\" is empty");
  e.value = Int(body, "value", kInt32Min, kInt32Max);
  json data = json::object();
  for (const auto& [key, value] : body.items()) {
    // What is left over becomes the event's data: a body with "uuid", "event", "value", "version"
    // and "height": 5 stores {"height":5}.
    if (key == "uuid" || key == "event" || key == "value" || DeviceInfoKeys().count(key)) continue;
    data[key] = value;
  }
  e.data = data.dump();
  e.version = caller.version;
  e.platform = caller.platform;
  // The lambda is mutable because the profile and time are known only now and are filled into its
  // own copy of the record.
  return [e, this](Context& c) mutable {
    e.profileId = c.profile.id;
    e.at = c.now;
    // An event already stored still counts as a success, so a game that repeats a report can stop
    // sending it; "duplicate" tells the two apart.
    bool fresh = storage_.RecordEvent(e);
    return ApiReply{200, json{{"success", true}, {"duplicate", !fresh}}};
  };
}

Api::Action Api::RegisterDevice(const Caller&, const json& body) const {
  auto oneSignalId = TextOrNull(body, "oneSignalId");
  auto msgId = TextOrNull(body, "msgId");
  return [=, this](Context& c) {
    storage_.RegisterDevice(c.profile.id, oneSignalId, msgId, c.now);
    return ApiReply{200, json{{"success", true}}};
  };
}

// ---- rides and leaderboards ----

namespace {

const std::set<std::string>& Scopes() {
  static const std::set<std::string> scopes = {"friends", "country", "global"};
  return scopes;
}

const std::set<std::string>& EndReasons() {
  static const std::set<std::string> reasons = {"finish", "crash", "fuel", "user"};
  return reasons;
}

// Times are kept to a ten-thousandth of a second, so that a time reads back
// from either database exactly as it was ranked.
double RoundTime(double t) { return std::round(t * 10000) / 10000; }

json Colour(const std::array<double, 3>& rgb) { return json::array({rgb[0], rgb[1], rgb[2]}); }

}  // namespace

// A profile without a nick gets a name from its number: id 42 shows as "Player 42". Avatars use
// this name too.
std::string Api::DisplayNick(const RankedRide& ride) const {
  return ride.nick.empty() ? "Player " + std::to_string(ride.profileId) : ride.nick;
}

// The avatar's background is computed from the displayed name and not from the id, so it changes
// when the nick does. The "ghost" part is left out when there is nothing to race.
json Api::Row(int64_t rank, const RankedRide& ride, bool highlighted) const {
  const std::string nick = DisplayNick(ride);
  json row{{"rank", rank},
           {"nick", nick},
           {"vehicle", ride.vehicle},
           {"distance", ride.distance},
           {"time", ride.time},
           {"finished", ride.completed},
           {"highlighted", highlighted},
           {"avatarUrl", publicUrl_ + "/api/simple/avatar/" + std::to_string(ride.profileId) + ".png"},
           {"avatarBackground", Colour(AvatarColour(nick))}};
  // A ride whose ghost is kept can be raced from its row.
  if (ride.hasGhost)
    row["ghost"] = json{{"ride", ride.rideUuid},
                        {"url", publicUrl_ + "/api/simple/ride/" + ride.rideUuid + "/ghost"},
                        {"progress", ride.progress}};
  return row;
}

// Builds the board part of an answer from a View, which comes from the index or from FriendsBoard
// in the same form, so the rest of the method does not care which one it was.
json Api::LeaderboardAnswer(const Context& c, const std::string& level, const std::string& scope) const {
  json out{{"level", level}, {"scope", scope}};
  const int64_t me = c.profile.id;
  RankIndex::View view;
  const std::string country = c.profile.country.value_or("");
  if (scope == "global" || (scope == "country" && !country.empty())) {
    // An empty country asks for the global board. This is why a player without a country must not
    // get here with the scope "country": they would see everyone.
    view = index_->Leaderboard(level, scope == "global" ? "" : country, me, rides_.topRows, rides_.aroundRows);
    if (scope == "country") out["country"] = country;
  } else {
    // Friends: the player and the friends made by invitations; the
    // country board of a player without a country is the player alone.
    view = FriendsBoard(c, level, scope == "friends");
  }
  json rows = json::array();
  for (const auto& [rank, ride] : view.rows) rows.push_back(Row(rank, ride, ride.profileId == me));
  out["rows"] = rows;
  // "rank" is missing when the player has no ride on this level; "flag" is true for rank 1 only.
  if (view.rank) out["rank"] = json{{"rank", *view.rank}, {"flag", *view.rank == 1}};
  if (view.ghost) {
    const RankedRide& g = *view.ghost;
    json ghost{{"level", g.level},
               {"ride", g.rideUuid},
               {"url", publicUrl_ + "/api/simple/ride/" + g.rideUuid + "/ghost"},
               {"distance", g.distance},
               {"time", g.time},
               {"progress", g.progress},
               {"nick", DisplayNick(g)},
               {"id", std::to_string(g.profileId)}};
    // The player's own ghost is marked as a personal best; only another player's ghost carries an
    // avatar.
    if (view.ghostIsOwn) {
      ghost["personalBest"] = true;
    } else {
      ghost["avatarUrl"] = publicUrl_ + "/api/simple/avatar/" + std::to_string(g.profileId) + ".png";
      ghost["avatarBackground"] = Colour(AvatarColour(DisplayNick(g)));
    }
    out["ghost"] = ghost;
  }
  return out;
}

// Collects the rides from the index and ranks them on the spot, so a friend without a ranked ride
// on the level simply does not appear. With withFriends false the board holds the player's ride at
// most.
RankIndex::View Api::FriendsBoard(const Context& c, const std::string& level, bool withFriends) const {
  const int64_t me = c.profile.id;
  std::vector<RankedRide> rides;
  if (auto own = index_->Entry(me, level)) rides.push_back(*own);
  if (withFriends)
    for (const FriendEntry& f : storage_.Friends(me))
      if (auto ride = index_->Entry(f.id, level)) rides.push_back(*ride);
  // The smaller key is the better ride, so position 0 becomes rank 1 and lower positions are
  // better rides in the searches below.
  std::sort(rides.begin(), rides.end(), [](const RankedRide& a, const RankedRide& b) { return a.Key() < b.Key(); });
  RankIndex::View view;
  view.total = static_cast<int64_t>(rides.size());
  // A circle of friends is small: every row is shown.
  for (size_t i = 0; i < rides.size(); ++i) {
    const int64_t rank = static_cast<int64_t>(i + 1);
    view.rows.emplace_back(rank, rides[i]);
    if (rides[i].profileId == me) view.rank = rank;
  }
  // The ghost to race, as on the other boards: the nearest better ride with
  // a ghost, else the player's own; without a ride of the player's, the
  // last ride with a ghost.
  const RankedRide* ghost = nullptr;
  bool own = false;
  if (view.rank) {
    // Walks from the player towards the first place. For rank 4, i starts at 3 and the body sees
    // 2, 1 and 0; for rank 1 it starts at 0 and the body never runs.
    for (size_t i = static_cast<size_t>(*view.rank - 1); i-- > 0;) {
      if (rides[i].hasGhost) {
        ghost = &rides[i];
        break;
      }
    }
    if (!ghost && rides[static_cast<size_t>(*view.rank - 1)].hasGhost) {
      ghost = &rides[static_cast<size_t>(*view.rank - 1)];
      own = true;
    }
  } else {
    // Goes from the worst ride upwards, so a player without a time gets the easiest ghost: with
    // three rides the order is 2, 1, 0.
    for (size_t i = rides.size(); i-- > 0;) {
      if (rides[i].hasGhost) {
        ghost = &rides[i];
        break;
      }
    }
  }
  if (ghost) {
    // Copied into the view, because the pointer leads into the local vector that ends with this
    // method.
    view.ghost = *ghost;
    view.ghostIsOwn = own;
  }
  return view;
}

// Turns the invitation code in a link into a friendship between its owner and the caller. A
// missing address, an address without a code and the player's own code are passed over without an
// error.
void Api::RedeemInvitation(const Context& c, const std::optional<std::string>& address) const {
  if (!address) return;
  std::optional<std::string> code = InvitationCode(*address, linkBase_);
  // The player's own code is sorted out here without asking the storage; the id test after the
  // look-up covers the same profile once more.
  if (!code || *code == c.profile.invite) return;
  std::optional<Profile> inviter = storage_.FindProfileByInvite(*code);
  // An unknown code changes nothing; the rest of the call goes on.
  if (!inviter || inviter->id == c.profile.id) return;
  storage_.AddFriendship(inviter->id, c.profile.id, c.now);
}

// Keeps two cases apart: no value for an unknown code, and an empty text for an inviter who has no
// nick.
std::optional<std::string> Api::InviterNick(const std::string& code) const {
  std::optional<Profile> p = storage_.FindProfileByInvite(code);
  if (!p) return std::nullopt;
  return p->nick.value_or("");
}

// Checks the form of the report while the body is read; whether the ride fits the level is judged
// in the Action, where the catalog and configuration are consulted.
Api::Action Api::Ride(const Caller& caller, const json& body) const {
  ReadDeviceInfo(body, caller);
  RideRecord r;
  auto uuid = CanonicalGuid(Text(body, "uuid", 64));
  if (!uuid) throw ApiError(400, "\"uuid\" is not a GUID");
  r.uuid = *uuid;
  r.world = Identifier(Text(body, "world", kIdentifierLength), "world");
  r.level = Identifier(Text(body, "level", kIdentifierLength), "level");
  r.vehicle = Identifier(Text(body, "vehicle", kIdentifierLength), "vehicle");
  // The const operator[] must not be used with a missing key, hence the contains test. A missing
  // value becomes null and is refused by the array test, and the reference keeps the temporary
  // alive.
  const auto& upgrades = body.contains("upgrades") ? body["upgrades"] : json();
  if (!upgrades.is_array() || upgrades.size() != 4) throw ApiError(400, "\"upgrades\" must be four upgrade levels");
  for (size_t i = 0; i < 4; ++i) {
    if (!upgrades[i].is_number_integer() || upgrades[i].get<int64_t>() < 0 || upgrades[i].get<int64_t>() > 1000)
      throw ApiError(400, "upgrade levels must be integers from 0");
    r.upgrades[i] = upgrades[i].get<int64_t>();
  }
  r.reason = Text(body, "reason", 16);
  if (!EndReasons().count(r.reason)) throw ApiError(400, "unknown end reason");
  r.progress = Number(body, "progress", 0, 1);
  r.completed = Bool(body, "completed");
  r.distance = Int(body, "distance", 0, kInt32Max);
  // Rounded before it is stored or ranked, so both places hold the same number: 12.34567 becomes
  // 12.3457.
  r.time = RoundTime(Number(body, "time", 0, 1e6));
  r.coins = Int(body, "coins", 0, kInt32Max);
  r.reportedAt = Int(body, "timestamp", 0, std::numeric_limits<int64_t>::max() / 2);
  const std::string scope = Text(body, "leaderboardScope", 16);
  if (!Scopes().count(scope)) throw ApiError(400, "unknown leaderboard scope");

  return [=, this](Context& c) mutable -> ApiReply {
    if (!catalog_.HasLevel(r.level)) return {404, ErrorBody("unknown level")};
    // A level can be in the catalog without geometry. Such a level has no length or coin total to
    // check a ride against, so rides on it are refused.
    auto geometry = catalog_.geometry.find(r.level);
    if (geometry == catalog_.geometry.end()) return {404, ErrorBody("this level cannot be ridden")};
    if (!catalog_.vehicles.count(r.vehicle)) return {404, ErrorBody("unknown vehicle")};
    // What no ride can reach is refused outright.
    if (r.distance > geometry->second.length) return {400, ErrorBody("the distance is beyond the level's length")};
    // The limit is the larger of the level's geometry and the configuration's "levelCoins". With
    // 120 in the geometry, a configured 150 raises it to 150, while a configured 90 leaves it at
    // 120.
    int64_t coinTotal = geometry->second.coinValue;
    if (auto lc = c.config->configuration.find("levelCoins"); lc != c.config->configuration.end() &&
                                                              lc->is_object() && lc->contains(r.level) &&
                                                              (*lc)[r.level].is_number_integer())
      coinTotal = std::max<int64_t>(coinTotal, (*lc)[r.level].get<int64_t>());
    if (r.coins > coinTotal) return {400, ErrorBody("more coins than the level holds")};

    r.profileId = c.profile.id;
    r.at = c.now;
    RideResult result;
    {
      // The lock spans the storage and the index. Without it, two rides of one player could be
      // stored in one order and reach the index in the other, leaving the worse one on the boards.
      std::lock_guard lock(ProfileLock(c.profile.id));
      result = storage_.RecordRide(r);
      if (result.otherOwner) return {409, ErrorBody("this ride belongs to another player")};
      // Only a new best touches the index; other rides are stored but change no board. The entry
      // is put in without a ghost, and RideGhost marks it once one has been accepted.
      if (result.becameBest) {
        RankedRide ranked;
        ranked.rideId = result.ride.id;
        ranked.rideUuid = r.uuid;
        ranked.profileId = c.profile.id;
        ranked.level = r.level;
        ranked.nick = c.profile.nick.value_or("");
        ranked.country = c.profile.country.value_or("");
        ranked.vehicle = r.vehicle;
        ranked.distance = r.distance;
        ranked.time = r.time;
        ranked.progress = r.progress;
        ranked.completed = r.completed;
        index_->Put(ranked);
        AnnounceRankChange(c.profile.id, r.level);
      }
    }
    // The game is asked for the ghost only while the ride is the best, has none yet and has not
    // been refused, which are the rides RideGhost has a use for.
    const bool upload = result.ride.best && !result.ride.hasGhost && result.ride.status != RideStatus::Refused;
    return {200, json{{"leaderboard", LeaderboardAnswer(c, r.level, scope)}, {"upload", upload}}};
  };
}

// The level and scope come from the request's arguments, so a wrong count or an unknown scope
// answers 404, where Ride answers 400 for a bad scope in its body.
Api::Action Api::Leaderboards(const Caller& caller, const json& body, const std::vector<std::string>& args) const {
  ReadDeviceInfo(body, caller);
  if (args.size() != 2) throw ApiError(404, "no such call");
  const std::string level = Identifier(args[0], "level");
  const std::string scope = args[1];
  if (!Scopes().count(scope)) throw ApiError(404, "unknown leaderboard scope");
  return [=, this](Context& c) -> ApiReply {
    if (!catalog_.HasLevel(level)) return {404, ErrorBody("unknown level")};
    return {200, LeaderboardAnswer(c, level, scope)};
  };
}

// Takes the recording for a ride reported earlier. Size and identifier are checked first; the
// bytes are then copied into the Action, which judges them against the stored ride.
Api::Action Api::RideGhost(const std::vector<std::string>& args, const std::string& bytes) const {
  auto uuid = args.size() == 1 ? CanonicalGuid(args[0]) : std::nullopt;
  if (!uuid) throw ApiError(404, "no such ride");
  if (bytes.size() > rides_.maxGhost) throw ApiError(413, "the ghost is too large");
  if (bytes.empty()) throw ApiError(400, "no ghost");
  std::vector<uint8_t> ghost(bytes.begin(), bytes.end());
  return [=, this](Context& c) -> ApiReply {
    // Under the profile's lock: a better ride arriving meanwhile cannot make
    // this one stop being the best between the look-up and the store.
    std::lock_guard lock(ProfileLock(c.profile.id));
    auto ride = storage_.FindRide(*uuid);
    // Another player's ride gets the same reply as an unknown one, so the answer does not reveal
    // that it exists.
    if (!ride || ride->profileId != c.profile.id) return {404, ErrorBody("no such ride")};
    if (ride->hasGhost) return {409, ErrorBody("this ride's ghost is stored already")};
    if (!ride->best) return {409, ErrorBody("only the best ride's ghost is kept")};
    auto geometry = catalog_.geometry.find(ride->level);
    if (geometry == catalog_.geometry.end()) return {404, ErrorBody("this level cannot be ridden")};
    // An empty verdict means the ghost bears out the stored distance, time and completion;
    // otherwise it holds the reason for the refusal.
    auto verdict = CheckGhost(ghost, {ride->distance, ride->time, ride->completed}, geometry->second, rides_.checks);
    std::optional<BestChange> change;
    // Accepted and refused ghosts are both stored, with the verdict. For a refused one, `change`
    // receives the ride that takes over as the player's best, if there is one.
    if (!storage_.StoreGhost(ride->id, ghost, !verdict, verdict.value_or(""), c.now, &change))
      return {409, ErrorBody("this ride's ghost is stored already")};
    if (!verdict) {
      index_->SetGhost(c.profile.id, ride->level, true);
      AnnounceRankChange(c.profile.id, ride->level);
      return {200, json{{"success", true}}};
    }
    // Kept, but out of every leaderboard: the player's best falls back to
    // the best ride that still counts.
    if (log_) log_("ride refused by its ghost check: " + *verdict);
    // The refused ride leaves the index before its successor is put in, so when no other ride
    // counts the player drops off the level's boards.
    index_->Remove(c.profile.id, ride->level);
    if (change && change->rideId) {
      if (auto next = storage_.LoadRankedRide(*change->rideId)) index_->Put(*next);
    }
    AnnounceRankChange(c.profile.id, ride->level);
    // "success" says that the upload was taken in, not that the ride counts; the game has nothing
    // more to send for it either way.
    return {200, json{{"success", true}}};
  };
}

// A text that is not a GUID gives the same result as a ride without a ghost.
std::optional<std::vector<uint8_t>> Api::Ghost(const std::string& ride) const {
  auto uuid = CanonicalGuid(ride);
  if (!uuid) return std::nullopt;
  return storage_.LoadGhost(*uuid);
}

// Goes through DisplayNick with a ride filled just far enough, so the picture is drawn from the
// same name that gives the board rows their background colour.
std::optional<std::vector<uint8_t>> Api::Avatar(int64_t playerId) const {
  auto p = storage_.FindProfileById(playerId);
  if (!p) return std::nullopt;
  RankedRide r;
  r.profileId = p->id;
  r.nick = p->nick.value_or("");
  return DrawAvatar(DisplayNick(r));
}

std::optional<nlohmann::ordered_json> Api::ExportPlayer(const std::string& uuid) const {
  auto canonical = CanonicalGuid(uuid);
  if (!canonical) return std::nullopt;
  return storage_.ExportPlayer(*canonical);
}

// The profile is deleted from the storage first, and its id from there clears the index. One
// announcement with "*" covers every level, so the other processes drop the player in one step.
// False means that no such player was found.
bool Api::DeletePlayer(const std::string& uuid) const {
  auto canonical = CanonicalGuid(uuid);
  if (!canonical) return false;
  auto id = storage_.DeletePlayer(*canonical);
  if (!id) return false;
  index_->RemovePlayer(*id);
  AnnounceRankChange(*id, "*");
  return true;
}

// Builds the player's full state for several calls. The flags decide whether the gift and the
// message may be included. It is not a pure read, because including a message records it as shown.
// `mirror` is the state the game has just sent, or null to use the stored one.
json Api::Answer(Context& c, bool withGift, bool withMessage, const MirrorState* mirror) const {
  json out = json::object();
  json profile{{"uuid", c.profile.uuid}, {"playerId", c.profile.id}, {"invite", c.profile.invite}};
  if (c.profile.nick) profile["nick"] = *c.profile.nick;
  if (c.profile.country) profile["country"] = *c.profile.country;
  out["profile"] = profile;
  if (!c.config->configuration.empty()) out["configuration"] = c.config->configuration;
  json accounts = json::array();
  // An account of a trusted issuer is linked under the issuer's address;
  // the game knows it as its social sign-in, as it signed in through it.
  for (const auto& a : storage_.Accounts(c.profile.id)) {
    const bool external = a.provider.find("://") != std::string::npos;
    accounts.push_back({{"provider", external ? std::string("facebook") : a.provider}, {"id", a.id}});
  }
  out["accounts"] = accounts;

  // Prices for the levels the player does not have yet; a level already
  // unlocked (a score in the mirror) is not for sale.
  std::set<std::string> owned;
  if (mirror) {
    for (const auto& s : mirror->scores) owned.insert(s.level);
  } else {
    for (const auto& s : storage_.LoadState(c.profile.id).scores) owned.insert(s.level);
  }
  json levels = json::object();
  for (const auto& level : catalog_.levels) {
    auto p = c.config->levels.find(level);
    // A level without a price in the configuration is left out in the same way as one the player
    // already has.
    if (p == c.config->levels.end() || owned.count(level)) continue;
    json price{{"jams", p->second.jams}, {"coins", p->second.coins}};
    // The price both as its own object and beside it, so it reads the same
    // whichever of the two the game builds its price from.
    levels[level] = json{{"price", price}, {"jams", p->second.jams}, {"coins", p->second.coins}};
  }
  out["levels"] = levels;
  json friends = json::array();
  // Each friend is identified by the invitation code and has a nick only if one is set.
  for (const FriendEntry& f : storage_.Friends(c.profile.id)) {
    json one{{"invite", f.invite}};
    if (f.nick) one["nick"] = *f.nick;
    one["vehicles"] = f.vehicles;
    one["scores"] = f.scores;
    friends.push_back(one);
  }
  out["friends"] = friends;

  if (withGift && c.config->gift) {
    // Offered until the game reports it taken ("/gift" with "delete").
    const auto& g = *c.config->gift;
    // The answer only offers the gift and does not mark it, so it comes again with later starts
    // until Gift has consumed it.
    if (!storage_.GiftConsumed(c.profile.id, g.id)) out["gift"] = json{{"message", g.message}, {"jams", g.jams}};
  }
  if (withMessage && c.config->message) {
    const auto& m = *c.config->message;
    // This call writes, so it must stay behind the withMessage test: otherwise an answer that
    // leaves the message out would use it up unseen.
    if (storage_.MarkMessageShown(c.profile.id, m.id, c.now)) {
      json message{{"title", m.title}, {"messages", m.messages}};
      if (m.url) message["url"] = *m.url;
      out["message"] = message;
    }
  }
  return out;
}

}  // namespace cragway::server
