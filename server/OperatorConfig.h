#pragma once

// What the operator decides, from one JSON file (reloaded on SIGHUP):
//   "configuration": remote configuration values the game lets the service set
//   "levels":        level prices {"forest02": {"jams": 0, "coins": 1500}, ...}
//   "gift":          {"id": "...", "message": "...", "jams": N} given once per profile
//   "message":       {"id": "...", "title": "...", "messages": [...], "url": "..."} shown once per profile

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Catalog.h"

namespace cragway::server {

struct LevelPrice {
  int64_t jams = 0, coins = 0;
};

struct OperatorGift {
  std::string id, message;
  int64_t jams = 0;
};

struct OperatorMessage {
  std::string id, title;
  std::vector<std::string> messages;
  std::optional<std::string> url;
};

struct OperatorConfig {
  nlohmann::json configuration = nlohmann::json::object();
  std::map<std::string, LevelPrice> levels;
  std::optional<OperatorGift> gift;
  std::optional<OperatorMessage> message;

  // Throws std::runtime_error with the file name and the first fault; a
  // level price for a level the catalog does not have is a fault.
  static OperatorConfig Load(const std::string& path, const Catalog& catalog);
  static OperatorConfig Parse(const nlohmann::json& doc, const Catalog& catalog);
};

}  // namespace cragway::server
