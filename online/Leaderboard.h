#pragma once

// One level's ranking in one scope as the online client caches it, and the
// reader of the service's leaderboard answers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ghosts/GhostMetadata.h"

namespace cragway {

class Leaderboard {
 public:
  enum class Status : int32_t { Ready = 0, Empty = 1, Loading = 2, Failed = 3 };

  // One ranked ride.
  class Row : public IAvatarDetails {
   public:
    void SetAvatarUrl(std::optional<std::string> url) override { avatarUrl = std::move(url); }
    void SetAvatarBackgroundColor(const Color& color) override { avatarBackgroundColor = color; }
    friend bool operator==(const Row&, const Row&) = default;

    int32_t rank = 0;
    std::string nick;
    std::optional<std::string> vehicle;
    int32_t distance = 0;  // metres
    float time = 0;        // seconds
    bool finished = false;
    bool highlighted = false;  // the player's own row
    std::optional<std::string> avatarUrl;
    Color avatarBackgroundColor;
    // The ride's ghost, when the service keeps one: it can be raced.
    std::optional<engine::nrbf::Guid> ghostRide;
    std::optional<std::string> ghostUrl;
    float ghostProgress = 0;
  };

  Leaderboard() = default;
  Leaderboard(std::string level, std::string scope, Status status)
      : level(std::move(level)), scope(std::move(scope)), status(status) {}

  // The cache key of a level's scope: level + "-" + scope.
  static std::string Key(const std::string& level, const std::string& scope) { return level + "-" + scope; }
  std::string key() const { return Key(level, scope); }

  std::string level;
  std::string scope;  // "friends", "country" or "global"
  Status status = Status::Empty;
  std::optional<std::string> country;
  std::optional<std::vector<Row>> rows;
};

// What a leaderboard answer holds, read and checked whole before anything
// of it is applied.
struct LeaderboardAnswer {
  Leaderboard leaderboard;
  std::optional<nlohmann::ordered_json> rank;  // {"rank": n, "flag": b}
  std::optional<GhostMetadata> ghost;          // the ride to race

  // Reads an answer. None (with the reason in `error`) when a required entry
  // is missing or has another JSON type: "level", "scope", "rows", a row's
  // "rank", "nick", "distance", "time", "highlighted" and "avatarBackground",
  // a ghost's "level", "ride", "url", "distance" and "time" (and its
  // "avatarBackground" unless it is the player's own best). A row's
  // optional "ghost" must hold "ride" (a GUID) and "url".
  static std::optional<LeaderboardAnswer> Read(const nlohmann::ordered_json& answer, std::string& error);
};

}  // namespace cragway
