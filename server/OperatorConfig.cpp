#include "server/OperatorConfig.h"

#include <fstream>
#include <limits>
#include <stdexcept>

namespace cragway::server {
namespace {

using nlohmann::json;

[[noreturn]] void Fault(const std::string& what) { throw std::runtime_error(what); }

int64_t Int32(const json& v, const std::string& where, int64_t min = std::numeric_limits<int32_t>::min()) {
  if (!v.is_number_integer()) Fault(where + " must be an integer");
  int64_t i = v.get<int64_t>();
  if (i < min || i > std::numeric_limits<int32_t>::max()) Fault(where + " is out of range");
  return i;
}

std::string Str(const json& o, const char* key, const std::string& where, bool required = true) {
  auto it = o.find(key);
  if (it == o.end()) {
    if (required) Fault(where + "." + key + " is missing");
    return {};
  }
  if (!it->is_string()) Fault(where + "." + key + " must be a text");
  return it->get<std::string>();
}

}  // namespace

OperatorConfig OperatorConfig::Parse(const json& doc, const Catalog& catalog) {
  if (!doc.is_object()) Fault("the operator file must hold one JSON object");
  OperatorConfig config;
  for (const auto& [key, value] : doc.items()) {
    if (key != "configuration" && key != "levels" && key != "gift" && key != "message")
      Fault("unknown entry \"" + key + "\"");
  }
  if (auto it = doc.find("configuration"); it != doc.end()) {
    if (!it->is_object()) Fault("configuration must be an object");
    // Only the values the game takes from the service; the rest keep the
    // game's built-in values whatever is sent.
    for (const auto& [key, value] : it->items()) {
      const std::string where = "configuration." + key;
      if (key == "adsGameOverReward" || key == "freeGiftInterval" || key == "freeGift" ||
          key == "ratingThreshold" || key == "postRollInterval") {
        config.configuration[key] = Int32(value, where);
      } else if (key == "ratingAsk") {
        if (!value.is_boolean()) Fault(where + " must be true or false");
        config.configuration[key] = value.get<bool>();
      } else if (key == "levelCoins") {
        if (!value.is_object()) Fault(where + " must be an object");
        json coins = json::object();
        for (const auto& [level, amount] : value.items()) {
          if (!catalog.HasLevel(level)) Fault(where + " names unknown level \"" + level + "\"");
          coins[level] = Int32(amount, where + "." + level, 0);
        }
        config.configuration[key] = coins;
      } else {
        Fault(where + " is not a value the service sets");
      }
    }
  }
  if (auto it = doc.find("levels"); it != doc.end()) {
    if (!it->is_object()) Fault("levels must be an object");
    for (const auto& [level, price] : it->items()) {
      const std::string where = "levels." + level;
      if (!catalog.HasLevel(level)) Fault(where + " is not a level of the catalog");
      if (!price.is_object()) Fault(where + " must be an object");
      LevelPrice p;
      if (price.contains("jams")) p.jams = Int32(price["jams"], where + ".jams", 0);
      if (price.contains("coins")) p.coins = Int32(price["coins"], where + ".coins", 0);
      if (p.jams <= 0 && p.coins <= 0) Fault(where + " needs a positive price in jams or coins");
      config.levels[level] = p;
    }
  }
  if (auto it = doc.find("gift"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) Fault("gift must be an object");
    OperatorGift g;
    g.id = Str(*it, "id", "gift");
    if (g.id.empty()) Fault("gift.id must not be empty");
    g.message = Str(*it, "message", "gift", false);
    if (!it->contains("jams")) Fault("gift.jams is missing");
    g.jams = Int32((*it)["jams"], "gift.jams", 1);
    config.gift = g;
  }
  if (auto it = doc.find("message"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) Fault("message must be an object");
    OperatorMessage m;
    m.id = Str(*it, "id", "message");
    if (m.id.empty()) Fault("message.id must not be empty");
    m.title = Str(*it, "title", "message");
    auto lines = it->find("messages");
    if (lines == it->end() || !lines->is_array()) Fault("message.messages must be an array of texts");
    for (const auto& line : *lines) {
      if (!line.is_string()) Fault("message.messages must be an array of texts");
      m.messages.push_back(line.get<std::string>());
    }
    if (it->contains("url")) m.url = Str(*it, "url", "message");
    config.message = m;
  }
  return config;
}

OperatorConfig OperatorConfig::Load(const std::string& path, const Catalog& catalog) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded()) throw std::runtime_error(path + ": not valid JSON");
  try {
    return Parse(doc, catalog);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace cragway::server
