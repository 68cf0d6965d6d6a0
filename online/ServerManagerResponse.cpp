// Applying the service's answers to the game state.
#include "core/GameManager.h"
#include "engine/core/Log.h"
#include "online/DictionaryExtention.h"
#include "online/ServerManager.h"

namespace cragway {
namespace {

using Map = ServerManager::Map;
using D = DictionaryExtention;

// An integer entry as 64 bits; none for any other value.
std::optional<int64_t> Integer(const Map& map, const char* key) {
  const Map* v = map.is_object() && map.contains(key) ? &map[key] : nullptr;
  // Fractions, texts and booleans are refused: 12 passes, while 12.0 and "12" do not.
  if (!v || !v->is_number_integer()) return std::nullopt;
  return D::Get<int64_t>(map, key);
}

// A text field whose key is absent keeps its value. If the key is present, GetText's result is
// passed on even when it holds no text. An unreadable identifier is only logged, and the other
// fields are still applied.
void ApplyProfile(const Map& profile) {
  if (auto uuid = D::GetText(profile, "uuid")) {
    if (auto g = Guid::Parse(*uuid)) GameManager::setPlayerUuid(*g);
    else engine::Log::Warning("The service sent a profile identifier that is not a GUID");
  }
  if (auto id = Integer(profile, "playerId")) GameManager::setPlayerId(*id);
  if (profile.contains("invite")) GameManager::setInvite(D::GetText(profile, "invite"));
  if (profile.contains("nick")) GameManager::setNick(D::GetText(profile, "nick"));
  if (profile.contains("country")) GameManager::setPlayerCountry(D::GetText(profile, "country"));
  if (auto t = Integer(profile, "coinDoublerValid")) GameManager::SetCoinDoublerValidTimestamp(*t);
  GameManager::Save();
}

// A number converted to 32 bits into `member`; other values leave it.
void Number(const Map& configuration, const char* key, int32_t& member) {
  const Map* v = configuration.contains(key) ? &configuration[key] : nullptr;
  if (v && v->is_number()) member = D::GetInt(configuration, key, member);
}

}  // namespace

// Applies each section of an answer on its own, so an answer may carry any subset and a missing
// section leaves its part of the game alone. The state must come before the levels, because step 5
// reads the best scores that step 4 may have replaced.
void ServerManager::ParseResponse(const Map& r) {
  // 1. The profile fields.
  if (const Map* profile = D::GetObject(r, "profile")) ApplyProfile(*profile);

  // 2. The remote configuration: sent members overwrite, the rest stay.
  if (const Map* c = D::GetObject(r, "configuration")) {
    cragway::RemoteConfiguration& rc = _remoteConfiguration;
    Number(*c, "adsGameOverReward", rc.adsGameOverReward);
    Number(*c, "freeGiftInterval", rc.freeGiftInterval);
    Number(*c, "freeGift", rc.freeGift);
    Number(*c, "ratingThreshold", rc.ratingThreshold);
    Number(*c, "postRollInterval", rc.postRollInterval);
    if (c->contains("ratingAsk")) rc.ratingAsk = D::GetBoolean(*c, "ratingAsk", rc.ratingAsk);
    if (const Map* coins = D::GetObject(*c, "levelCoins")) {
      // Unlike the single numbers above, the coins are replaced as a whole: a level that is not
      // sent loses its entry, and so does one whose value is not a number.
      engine::nrbf::OrderedMap<std::string, int32_t> map;
      for (const auto& [level, value] : coins->items())
        if (value.is_number()) map.insert_or_assign(level, D::GetInt(*coins, level, 0));
      rc.levelCoins = std::move(map);
    }
    SaveRemoteConfiguration();
  }

  // 3. Linked accounts: a new map, a later element of a provider wins.
  if (const Map* accounts = D::GetArray(r, "accounts")) {
    std::map<std::string, std::optional<std::string>> linked;
    for (const Map& a : *accounts) {
      auto provider = D::GetText(a, "provider");
      if (!provider) continue;
      // An account without a text id still counts as linked, with an empty optional. For two
      // elements of provider "a" with ids "1" and "2", "2" stays.
      linked[*provider] = D::GetText(a, "id");
    }
    _accounts = std::move(linked);
  }

  // 4. The service's state replaces the local one.
  const Map* state = D::GetObject(r, "state");
  // The presence of the key decides, whatever its value. Ranks from the levels are then not
  // applied, so they cannot mix with scores from the state.
  const bool hasState = r.is_object() && r.contains("state");
  if (state) RestoreState(*state);

  // 5. Level prices, and ranks when the state stayed local.
  if (const Map* levels = D::GetObject(r, "levels")) {
    LevelPrices prices;
    TextMap<PlayerData::Score> scores = GameManager::bestScores();
    for (const auto& [level, entry] : levels->items()) {
      if (!entry.is_object()) continue;
      // An entry with a price sets only the price; its rank is not looked at. Ranks come from
      // entries without one, and only for levels that already have a best score.
      if (entry.contains("price")) {
        prices.insert_or_assign(level, Price(entry));
      } else if (!hasState) {
        if (PlayerData::Score* best = scores.find(level)) best->UpdateRank(entry);
      }
    }
    if (!hasState) GameManager::setBestScores(scores);
    GameManager::SetLevelPrices(prices);
  }

  // 6. Friends, in order.
  if (const Map* list = D::GetArray(r, "friends")) {
    std::vector<Friend> made;
    for (const Map& f : *list) {
      if (!f.is_object()) continue;
      Friend one;
      one.invite = D::GetText(f, "invite");
      one.nick = D::GetText(f, "nick");
      one.vehicles = D::GetInt(f, "vehicles", 0);
      one.scores = D::GetInt(f, "scores", 0);
      made.push_back(std::move(one));
    }
    friends = std::move(made);
  }

  // 7. A message to show.
  if (r.is_object() && r.contains("message")) {
    // A "message" that is not an object, such as null, clears the pending message, while an answer
    // without the key leaves it.
    if (const Map* m = D::GetObject(r, "message")) message = EntityParser::ToMessage(*m);
    else message.reset();
  }
}

// Checks that all four parts are there before changing anything, so an incomplete state is never
// half applied.
void ServerManager::RestoreState(const Map& state) {
  const Map* scores = D::GetObject(state, "scores");
  const Map* vehicles = D::GetObject(state, "vehicles");
  if (!state.contains("jams") || !state.contains("coins") || !scores || !vehicles) {
    engine::Log::Warning("The service sent an incomplete state; the local state stays");
    return;
  }
  GameManager::setJams(D::GetInt(state, "jams", GameManager::jams()));
  GameManager::setCoins(D::GetInt(state, "coins", GameManager::coins()));

  // Starts empty, so local scores for levels the service does not name are dropped.
  TextMap<PlayerData::Score> best;
  for (const auto& [level, score] : scores->items())
    if (score.is_object()) best.insert_or_assign(level, PlayerData::Score(score));
  GameManager::setBestScores(best);

  std::vector<std::string> owned;
  // Being named is enough to own a vehicle. If its value is not an array, the vehicle is unlocked
  // but its upgrade levels are not touched here.
  for (const auto& [vehicle, levels] : vehicles->items()) owned.push_back(vehicle);
  GameManager::setUnlockedVehicles(owned);
  for (const auto& [vehicle, levels] : vehicles->items()) {
    if (!levels.is_array()) continue;
    // Four upgrade slots; further elements have no slot.
    for (size_t i = 0; i < levels.size() && i < 4; ++i) {
      // A skipped element keeps its position: [2, "x", 3, 1, 5] sets slot 0 to 2, slot 2 to 3 and
      // slot 3 to 1, leaves slot 1 as it was and drops the 5.
      if (!levels[i].is_number()) continue;
      // GetInt reads an entry by key, so the array element is wrapped in a small object to get the
      // same conversion as other numbers.
      const int32_t level = D::GetInt(Map{{"v", levels[i]}}, "v", 1);
      GameManager::SetAvailableUpgradeLevel(vehicle, static_cast<int>(i), level);
      GameManager::SetUpgradeLevel(vehicle, static_cast<int>(i), level, false);
    }
  }
  GameManager::Save();
}

}  // namespace cragway
