#pragma once

// Exact leaderboard ranks without counting rows: one order-statistic tree per
// level and per (level, country) holding each player's best ride, plus a
// tree of the rides that have a ghost so that "the nearest better ride with
// a ghost" is one lookup. Filled from the database at start and changed in
// the same path as each write. Thread-safe (one reader-writer lock).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace cragway::server {

// Ordering of rides: farther first, then faster, then the earlier ride
// (smaller ride id) first, so no two rides ever tie.
struct RideKey {
  int64_t distance = 0;
  double time = 0;
  int64_t rideId = 0;
  friend bool operator<(const RideKey& a, const RideKey& b) {
    if (a.distance != b.distance) return a.distance > b.distance;
    if (a.time != b.time) return a.time < b.time;
    return a.rideId < b.rideId;
  }
  friend bool operator==(const RideKey&, const RideKey&) = default;
};

// One player's best ride on a level, as the leaderboards show it.
struct RankedRide {
  int64_t rideId = 0;
  std::string rideUuid;
  int64_t profileId = 0;
  std::string level, nick, country, vehicle;
  int64_t distance = 0;
  double time = 0;
  double progress = 0;
  bool completed = false;
  bool hasGhost = false;
  RideKey Key() const { return {distance, time, rideId}; }
};

class RankIndex {
 public:
  RankIndex();
  ~RankIndex();
  RankIndex(const RankIndex&) = delete;
  RankIndex& operator=(const RankIndex&) = delete;

  // Makes `ride` the player's entry on its level (replacing any previous
  // one, whatever its order).
  void Put(const RankedRide& ride);
  // Removes the player's entry on the level; false when there was none.
  bool Remove(int64_t profileId, const std::string& level);
  // Every entry of a player, on every level.
  void RemovePlayer(int64_t profileId);
  // Everything at once (a reload from the database).
  void Replace(const std::vector<RankedRide>& rides);
  void SetGhost(int64_t profileId, const std::string& level, bool hasGhost);

  std::optional<RankedRide> Entry(int64_t profileId, const std::string& level) const;

  struct View {
    int64_t total = 0;
    std::optional<int64_t> rank;             // the player's, 1-based
    std::vector<std::pair<int64_t, RankedRide>> rows;  // (rank, ride), in rank order
    std::optional<RankedRide> ghost;          // nearest better ride with a ghost
    bool ghostIsOwn = false;
  };
  // The leaderboard of a level (country empty: global): the first `top`
  // rows, `around` rows either side of the player's, the player's rank and
  // the ghost to race.
  View Leaderboard(const std::string& level, const std::string& country, int64_t profileId, int top,
                   int around) const;
  // The rank the player's entry holds (1-based), if any.
  std::optional<int64_t> Rank(const std::string& level, const std::string& country, int64_t profileId) const;
  size_t Size() const;

 private:
  struct Board;
  Board& BoardFor(const std::string& key);
  const Board* FindBoard(const std::string& key) const;
  void EraseLocked(const RankedRide& ride);
  void InsertLocked(const RankedRide& ride);

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<Board>> boards_;  // "level" or "level\ncountry"
  // profile -> level -> entry
  std::unordered_map<int64_t, std::map<std::string, RankedRide>> entries_;
};

}  // namespace cragway::server
