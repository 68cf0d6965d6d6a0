/*
 * Keeps one ride per player and level in memory and answers rank and leaderboard questions from
 * sorted trees. entries_ holds the full rides; a board holds keys and profile ids, so a row found
 * in a tree is looked up in entries_ for its details. The two must change together under the
 * exclusive lock: writers take the old ride out with EraseLocked before putting the new one in
 * with InsertLocked. Readers share the lock and return copies, which stay valid after it is
 * released.
 */
#include "server/RankIndex.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

namespace cragway::server {

namespace {

// A red-black tree whose nodes know their subtree sizes: rank and n-th
// element in O(log n).
using OrderTree = __gnu_pbds::tree<RideKey, int64_t, std::less<RideKey>, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

std::string BoardKey(const std::string& level, const std::string& country) {
  return country.empty() ? level : level + "\n" + country;
}

}  // namespace

struct RankIndex::Board {
  OrderTree all;     // key -> profile id
  OrderTree ghosts;  // the entries that have a ghost
};

// Defined here, where Board is complete; the header only declares it, and destroying the
// unique_ptr<Board> values needs the full type.
RankIndex::RankIndex() = default;
RankIndex::~RankIndex() = default;

// Creates the board when it is absent, so it needs the exclusive lock. Readers use FindBoard,
// which leaves the map alone.
RankIndex::Board& RankIndex::BoardFor(const std::string& key) {
  auto& b = boards_[key];
  if (!b) b = std::make_unique<Board>();
  return *b;
}

const RankIndex::Board* RankIndex::FindBoard(const std::string& key) const {
  auto it = boards_.find(key);
  return it == boards_.end() ? nullptr : it->second.get();
}

void RankIndex::InsertLocked(const RankedRide& ride) {
  // A ride goes on its level's board and, when it has a country, on that country's board too; an
  // empty second key means no country.
  for (const std::string& key : {BoardKey(ride.level, ""), ride.country.empty() ? std::string()
                                                                                 : BoardKey(ride.level, ride.country)}) {
    if (key.empty()) continue;
    Board& b = BoardFor(key);
    b.all.insert({ride.Key(), ride.profileId});
    if (ride.hasGhost) b.ghosts.insert({ride.Key(), ride.profileId});
  }
  entries_[ride.profileId][ride.level] = ride;
}

// Finds the tree nodes through the key computed from `ride`, so it needs the ride as it was
// inserted, before its distance, time, id or country change. entries_ is left for the caller to
// update.
void RankIndex::EraseLocked(const RankedRide& ride) {
  for (const std::string& key : {BoardKey(ride.level, ""), ride.country.empty() ? std::string()
                                                                                 : BoardKey(ride.level, ride.country)}) {
    if (key.empty()) continue;
    auto it = boards_.find(key);
    if (it == boards_.end()) continue;
    it->second->all.erase(ride.Key());
    it->second->ghosts.erase(ride.Key());
  }
}

void RankIndex::Put(const RankedRide& ride) {
  std::unique_lock lock(mutex_);
  auto p = entries_.find(ride.profileId);
  if (p != entries_.end()) {
    auto e = p->second.find(ride.level);
    if (e != p->second.end()) EraseLocked(e->second);
  }
  InsertLocked(ride);
}

bool RankIndex::Remove(int64_t profileId, const std::string& level) {
  std::unique_lock lock(mutex_);
  auto p = entries_.find(profileId);
  if (p == entries_.end()) return false;
  auto e = p->second.find(level);
  if (e == p->second.end()) return false;
  EraseLocked(e->second);
  p->second.erase(e);
  if (p->second.empty()) entries_.erase(p);
  return true;
}

void RankIndex::RemovePlayer(int64_t profileId) {
  std::unique_lock lock(mutex_);
  auto p = entries_.find(profileId);
  if (p == entries_.end()) return;
  for (const auto& [level, ride] : p->second) EraseLocked(ride);
  entries_.erase(p);
}

void RankIndex::Replace(const std::vector<RankedRide>& rides) {
  std::unique_lock lock(mutex_);
  boards_.clear();
  entries_.clear();
  // When two rides share a profile and level, the later one in the list wins.
  for (const auto& r : rides) {
    auto p = entries_.find(r.profileId);
    if (p != entries_.end()) {
      auto e = p->second.find(r.level);
      if (e != p->second.end()) EraseLocked(e->second);
    }
    InsertLocked(r);
  }
}

void RankIndex::SetGhost(int64_t profileId, const std::string& level, bool hasGhost) {
  std::unique_lock lock(mutex_);
  auto p = entries_.find(profileId);
  if (p == entries_.end()) return;
  auto e = p->second.find(level);
  if (e == p->second.end() || e->second.hasGhost == hasGhost) return;
  // hasGhost decides membership in the ghosts tree, so the ride is taken out and put back around
  // the change.
  EraseLocked(e->second);
  e->second.hasGhost = hasGhost;
  InsertLocked(e->second);
}

std::optional<RankedRide> RankIndex::Entry(int64_t profileId, const std::string& level) const {
  std::shared_lock lock(mutex_);
  auto p = entries_.find(profileId);
  if (p == entries_.end()) return std::nullopt;
  auto e = p->second.find(level);
  if (e == p->second.end()) return std::nullopt;
  return e->second;
}

std::optional<int64_t> RankIndex::Rank(const std::string& level, const std::string& country,
                                       int64_t profileId) const {
  std::shared_lock lock(mutex_);
  const Board* b = FindBoard(BoardKey(level, country));
  auto p = entries_.find(profileId);
  if (!b || p == entries_.end()) return std::nullopt;
  auto e = p->second.find(level);
  // order_of_key would return a position even for a key that is not in the tree, so a ride from
  // another country has to be turned away first.
  if (e == p->second.end() || (!country.empty() && e->second.country != country)) return std::nullopt;
  return static_cast<int64_t>(b->all.order_of_key(e->second.Key())) + 1;
}

RankIndex::View RankIndex::Leaderboard(const std::string& level, const std::string& country, int64_t profileId,
                                       int top, int around) const {
  std::shared_lock lock(mutex_);
  View v;
  const Board* b = FindBoard(BoardKey(level, country));
  if (!b) return v;
  v.total = static_cast<int64_t>(b->all.size());

  const RankedRide* own = nullptr;
  if (auto p = entries_.find(profileId); p != entries_.end()) {
    auto e = p->second.find(level);
    if (e != p->second.end() && (country.empty() || e->second.country == country)) own = &e->second;
  }
  // The set drops the overlap between the top rows and the player's neighbours and sorts them:
  // with top 3, around 1 and the player at position 9, it holds 0, 1, 2, 8, 9 and 10.
  std::set<int64_t> positions;  // 0-based
  for (int64_t i = 0; i < std::min<int64_t>(top, v.total); ++i) positions.insert(i);
  if (own) {
    int64_t at = static_cast<int64_t>(b->all.order_of_key(own->Key()));
    v.rank = at + 1;
    for (int64_t i = std::max<int64_t>(0, at - around); i <= std::min<int64_t>(v.total - 1, at + around); ++i)
      positions.insert(i);
  }
  auto lookup = [&](int64_t profile) -> const RankedRide& { return entries_.at(profile).at(level); };
  // Consecutive positions walk the tree rather than searching for each.
  auto it = b->all.end();
  // Starts at -2 so that position 0 does not count as a successor. In the example above,
  // find_by_order runs for 0 and 8, and the other four are single steps.
  int64_t itPos = -2;
  for (int64_t pos : positions) {
    if (pos == itPos + 1 && it != b->all.end()) {
      ++it;
    } else {
      it = b->all.find_by_order(static_cast<size_t>(pos));
    }
    itPos = pos;
    v.rows.emplace_back(pos + 1, lookup(it->second));
  }

  // The ghost: the nearest better ride with a ghost, else the player's own.
  if (!b->ghosts.empty()) {
    if (own) {
      // Better rides sort first, so the entry just before this point is the nearest better one; if
      // this is the first ghost, nobody better has one.
      auto g = b->ghosts.lower_bound(own->Key());  // the first not better than the player's
      if (g != b->ghosts.begin()) {
        v.ghost = lookup(std::prev(g)->second);
      } else if (own->hasGhost) {
        v.ghost = *own;
        v.ghostIsOwn = true;
      }
    } else {
      // Without an entry of their own, the player gets the lowest-ranked ride that has a ghost.
      v.ghost = lookup(std::prev(b->ghosts.end())->second);
    }
  }
  return v;
}

size_t RankIndex::Size() const {
  std::shared_lock lock(mutex_);
  size_t n = 0;
  for (const auto& [p, levels] : entries_) n += levels.size();
  return n;
}

}  // namespace cragway::server
