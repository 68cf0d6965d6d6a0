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

template <class V, class F>
OJson Map(const std::optional<TextMap<V>>& m, F&& value) {
  if (!m) return nullptr;
  OJson o = OJson::object();
  for (const auto& [k, v] : *m) o[k] = value(v);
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
  std::optional<PlayerData> data = ProfileFile::Read(path);
  out["profile"] = data ? PlayerDataToJson(*data) : OJson(nullptr);
  if (!data) out["profileProblem"] = engine::files::Exists(path) ? "unreadable or not a profile" : "no profile file";
  out["settingsFile"] = engine::PlayerPrefs::FilePath();
  OJson settings = OJson::parse(engine::PlayerPrefs::DumpJson(), nullptr, false);
  out["settings"] = settings.is_discarded() ? OJson(nullptr) : settings;
  return out.dump(2) + "\n";
}

}  // namespace cragway
