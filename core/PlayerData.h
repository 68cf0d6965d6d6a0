#pragma once

// The persisted player profile and the per-level score record. Plain data;
// the game manager owns the one profile and changes it through its own
// operations. The stored form is in PlayerDataFormat.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/nrbf/Guid.h"
#include "engine/nrbf/OrderedMap.h"

namespace cragway {

using Guid = engine::nrbf::Guid;
// Maps keep the order in which entries were added (and read back).
template <typename V>
using TextMap = engine::nrbf::OrderedMap<std::string, V>;

class PlayerData {
 public:
  // One ride result: ordered by distance, then by time.
  class Score {
   public:
    enum class Improvement : int32_t { None = 0, Time = 1, Distance = 2 };

    // JSON keys of the members in the service's form of a score.
    static constexpr const char* ProgressKey = "progress";
    static constexpr const char* CompletedKey = "completed";
    static constexpr const char* DistanceKey = "distance";
    static constexpr const char* TimeKey = "time";
    static constexpr const char* RankKey = "rank";
    static constexpr const char* FlagKey = "flag";
    // The empty score: every member zero or false.
    static const Score NONE;

    Score() = default;
    Score(float progress, bool completed, int32_t distance, float time)
        : Progress(progress), Completed(completed), Distance(distance), Time(time) {}
    // From the service's JSON object; absent keys and values of other JSON
    // types give 0 / false (PlayerDataScore.cpp has the exact rules).
    explicit Score(const nlohmann::json& object);
    explicit Score(const nlohmann::ordered_json& object);

    // Rank from "rank" and Flag from "flag" (0 / false when absent).
    void UpdateRank(const nlohmann::json& object);
    void UpdateRank(const nlohmann::ordered_json& object);
    // The four ride values; rank and flag belong to the service and are not sent.
    nlohmann::ordered_json ToDictionary() const;
    // "Distance: {0}, Time: {1}, Completed: {2}"
    std::string ToString() const;

    // Negative when this ride is worse than `other`, 0 when equal, positive
    // when better: the longer distance wins, then the shorter time.
    int CompareTo(const Score& other) const;
    // What this ride improves over the stored best (none stored: Distance).
    Improvement GetImprovement(const Score* best) const;

    friend bool operator==(const Score&, const Score&) = default;

    float Progress = 0;
    bool Completed = false;
    int32_t Distance = 0;
    float Time = 0;
    int32_t Rank = 0;   // set by the service
    bool Flag = false;  // set by the service
  };

  // A new record with the defaults applied.
  PlayerData() { SetDefaults(); }

  // Absent collections become empty ones (the others are left alone). Run on
  // creation and after a record has been read.
  void SetDefaults();
  // Hook for migrating old records, called after each load; changes nothing.
  void FixLegacyData() {}

  friend bool operator==(const PlayerData&, const PlayerData&) = default;

  // Members in declaration order, which is also the order of the stored form.
  Guid guid;
  Guid deviceUuid;
  int64_t playerId = 0;
  std::optional<std::string> invite;
  std::optional<std::string> nick;
  bool premium = false;
  std::optional<std::string> country;
  bool underage = false;
  int32_t coins = 0;
  int32_t jams = 0;
  std::optional<std::vector<std::string>> unlockedWorlds;
  std::optional<std::vector<std::string>> unlockedVehicles;
  std::optional<TextMap<std::vector<int32_t>>> equippedUpgradeLevels;
  std::optional<TextMap<std::vector<int32_t>>> availableUpgradeLevels;
  std::optional<TextMap<std::vector<int64_t>>> temperatures;
  std::optional<TextMap<int32_t>> bestDistances;
  std::optional<TextMap<int64_t>> totalDistances;
  std::optional<TextMap<Score>> bestScores;
  int64_t coinDoublerValidTimestamp = 0;
  int64_t lastFreeGiftTimestamp = 0;
  int64_t lastDailyGiftTimestamp = 0;
  bool ratedGame = false;
  std::optional<std::string> lastRatedVersion;
  bool facebookPromptShown = false;
};

}  // namespace cragway
