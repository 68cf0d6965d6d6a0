/*
 * Builds one JSON document out of two stores: the profile record, converted member by member, and
 * the settings store, parsed from its own dump. Members come out in the order they are assigned,
 * since ordered_json keeps insertion order. The profile goes through ReadFile rather than Load, so
 * a damaged one is described but not moved aside, and the last good copy is not consulted. Absent
 * values become null, which keeps them apart from empty ones.
 */
#include "core/ProfileDump.h"

#include "core/GameManagerImpl.h"
#include "core/ProfileFile.h"
#include "core/Utility.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"

namespace cragway {

namespace {

using OJson = nlohmann::ordered_json;

template <class T>
OJson Optional(const std::optional<T>& v) {
  return v ? OJson(*v) : OJson(nullptr);
}

// Adds a member to an object whose keys are known to be unique. An ordered
// object looks every new key up among all the others, which made large maps
// quadratic; appending to its list keeps the dump linear.
void AppendUnique(OJson& object, const std::string& key, OJson value) {
  using Items = OJson::object_t::Container;
  // The qualified call reaches the vector beneath ordered_map and skips its key lookup, so a
  // repeated key would be stored twice.
  object.get_ref<OJson::object_t&>().Items::emplace_back(key, std::move(value));
}

// An absent map gives null, an empty one {}; value turns each entry's value into JSON.
template <class V, class F>
OJson Map(const std::optional<TextMap<V>>& m, F&& value) {
  if (!m) return nullptr;
  OJson o = OJson::object();
  o.get_ref<OJson::object_t&>().reserve(m->size());
  for (const auto& [k, v] : *m) AppendUnique(o, k, value(v));
  return o;
}

// The settings store's JSON (unique, sorted keys) in the dump's own order.
OJson Settings(const std::string& text) {
  // With exceptions off, malformed text comes back as a discarded value, so the settings read null
  // and the profile part still appears.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  OJson o = OJson::object();
  o.get_ref<OJson::object_t&>().reserve(parsed.size());
  // Dumping and reparsing turns each value into the ordered type, nested objects included.
  for (auto& [k, v] : parsed.items()) AppendUnique(o, k, OJson::parse(v.dump()));
  return o;
}

}  // namespace

OJson PlayerDataToJson(const PlayerData& d) {
  auto same = [](const auto& v) { return OJson(v); };
  OJson j = OJson::object();
  j["guid"] = d.guid.ToString();
  j["deviceUuid"] = d.deviceUuid.ToString();
  j["playerId"] = d.playerId;
  j["invite"] = Optional(d.invite);
  j["nick"] = Optional(d.nick);
  j["premium"] = d.premium;
  j["country"] = Optional(d.country);
  j["underage"] = d.underage;
  j["coins"] = d.coins;
  j["jams"] = d.jams;
  j["unlockedWorlds"] = Optional(d.unlockedWorlds);
  j["unlockedVehicles"] = Optional(d.unlockedVehicles);
  j["equippedUpgradeLevels"] = Map(d.equippedUpgradeLevels, same);
  j["availableUpgradeLevels"] = Map(d.availableUpgradeLevels, same);
  j["temperatures"] = Map(d.temperatures, same);
  j["bestDistances"] = Map(d.bestDistances, same);
  j["totalDistances"] = Map(d.totalDistances, same);
  // ToDictionary leaves out rank and flag, so they are added here to show the whole score.
  j["bestScores"] = Map(d.bestScores, [](const PlayerData::Score& s) {
    OJson o = s.ToDictionary();
    o[PlayerData::Score::RankKey] = s.Rank;
    o[PlayerData::Score::FlagKey] = s.Flag;
    return o;
  });
  j["coinDoublerValidTimestamp"] = d.coinDoublerValidTimestamp;
  j["lastFreeGiftTimestamp"] = d.lastFreeGiftTimestamp;
  j["lastDailyGiftTimestamp"] = d.lastDailyGiftTimestamp;
  j["ratedGame"] = d.ratedGame;
  j["lastRatedVersion"] = Optional(d.lastRatedVersion);
  j["facebookPromptShown"] = d.facebookPromptShown;
  return j;
}

std::string DumpStoredProfile() {
  OJson out = OJson::object();
  std::string path = Utility::DataFilePath(GameManagerImpl::dataFileName);
  out["profileFile"] = path;
  ProfileFile::ReadResult read = ProfileFile::ReadFile(path);
  out["profile"] = read.data ? PlayerDataToJson(*read.data) : OJson(nullptr);
  // ReadFile gives no problem text for a missing file, so that case gets its own.
  if (!read.data) out["profileProblem"] = read.status == ProfileFile::ReadStatus::Missing ? "no profile file" : read.problem;
  out["settingsFile"] = engine::PlayerPrefs::FilePath();
  out["settings"] = Settings(engine::PlayerPrefs::DumpJson());
  return out.dump(2) + "\n";
}

}  // namespace cragway
