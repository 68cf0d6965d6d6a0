#pragma once

// What the operator decides, from one JSON file (reloaded on SIGHUP):
//   "configuration": remote configuration values the game lets the service set
//   "levels":        level prices {"forest02": {"jams": 0, "coins": 1500}, ...}
//   "gift":          {"id": "...", "message": "...", "jams": N} given once per profile
//   "message":       {"id": "...", "title": "...", "messages": [...], "url": "..."} shown once per profile
//   "countries":     {"203.0.113.0/24": "NZ", "2001:db8::/32": "DE", ...} the country of players
//                    calling from an address range (the operator's export of a location
//                    database); the longest matching range wins

#include <array>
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

// An address range and the country (ISO 3166 alpha-2, upper case) of its callers.
struct CountryRange {
  std::array<uint8_t, 16> network{};  // IPv4 as IPv4-mapped IPv6
  int prefix = 0;                     // bits of `network` that count (of 128)
  std::string country;
};

struct OperatorConfig {
  nlohmann::json configuration = nlohmann::json::object();
  std::map<std::string, LevelPrice> levels;
  std::optional<OperatorGift> gift;
  std::optional<OperatorMessage> message;
  std::vector<CountryRange> countries;

  // The country of a caller's address (IPv4 or IPv6 text); none when no
  // range holds it or the text is no address.
  std::optional<std::string> CountryOf(const std::string& address) const;

  // Throws std::runtime_error with the file name and the first fault; a
  // level price for a level the catalog does not have is a fault.
  static OperatorConfig Load(const std::string& path, const Catalog& catalog);
  static OperatorConfig Parse(const nlohmann::json& doc, const Catalog& catalog);
};

}  // namespace cragway::server
