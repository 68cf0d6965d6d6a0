/*
 * Builds the catalog from the JSON asset files in one pass. The settings come first because the
 * level names found there decide which scenes are opened; after that each vehicle descriptor leads
 * to a template that holds the prices. A file that cannot be read or parsed ends the load, while a
 * level without a scene merely gets no geometry. Single numbers are read leniently, with a
 * fallback when they are absent or of another type.
 */
#include "server/Catalog.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace cragway::server {
namespace {

// Parser errors are rethrown with the path in front, because the parser sees only a stream and
// cannot name the file.
nlohmann::json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

// A fraction such as 12.5 or a quoted "12" counts as absent and gives the fallback. For prices
// that is 0, which GemPrice treats as not set.
int64_t IntOr(const nlohmann::json& o, const char* key, int64_t fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

}  // namespace

// Zero and negative amounts count as no price. With priceGems 0 and earlyAccessPrice 50 the result
// is 50. The coin price is not consulted, so a vehicle that has both prices still reports its gem
// price.
std::optional<int64_t> CatalogVehicle::GemPrice() const {
  if (priceGems > 0) return priceGems;
  if (earlyAccessPrice > 0) return earlyAccessPrice;
  return std::nullopt;
}

namespace {

// A missing, short or non-numeric position reads as 0.
double At(const nlohmann::json& v, size_t i) {
  return v.is_array() && v.size() > i && v[i].is_number() ? v[i].get<double>() : 0.0;
}

// The level manager's object: its start position, coin total and first
// child (the finish line), positions relative to the object.
std::optional<LevelGeometry> ReadGeometry(const std::filesystem::path& scene) {
  nlohmann::json d = ReadJson(scene);
  for (const auto& object : d.value("objects", nlohmann::json::array())) {
    if (!object.is_object()) continue;
    for (const auto& c : object.value("components", nlohmann::json::array())) {
      // The first level manager in file order decides; later ones are not looked at.
      if (!c.is_object() || c.value("type", "") != "LevelManager") continue;
      LevelGeometry g;
      const nlohmann::json none;
      const nlohmann::json& own = object.contains("position") ? object["position"] : none;
      g.startX = At(c.value("startPosition", nlohmann::json()), 0);
      g.startY = At(c.value("startPosition", nlohmann::json()), 1);
      // The object's own x plus that of its first child. If the child has no position, the
      // object's x alone is the finish.
      g.finishX = At(own, 0);
      auto children = object.value("children", nlohmann::json::array());
      if (!children.empty() && children[0].is_object() && children[0].contains("position"))
        g.finishX += At(children[0]["position"], 0);
      // One world unit counts as 1.5 metres, rounded down: a start at 10 and a finish at 110.5
      // give 150.75, stored as 150.
      g.length = static_cast<int64_t>(std::floor((g.finishX - g.startX) * 1.5));
      g.coinValue = IntOr(c, "targetCoinValue", 0);
      return g;
    }
  }
  throw std::runtime_error(scene.string() + ": no level manager");
}

}  // namespace

// True also for a level that has no scene, so look in geometry as well before using a level's
// measurements.
bool Catalog::HasLevel(const std::string& id) const {
  return std::find(levels.begin(), levels.end(), id) != levels.end();
}

Catalog Catalog::Load(const std::string& assetsDir) {
  namespace fs = std::filesystem;
  const fs::path root(assetsDir);
  Catalog catalog;
  const fs::path settingsPath = root / "catalog" / "GameSettings.json";
  nlohmann::json settings = ReadJson(settingsPath);
  if (!settings.contains("levels") || !settings["levels"].is_array())
    throw std::runtime_error(settingsPath.string() + ": no \"levels\" array");
  for (const auto& level : settings["levels"]) {
    if (!level.is_object() || !level.contains("identifier") || !level["identifier"].is_string())
      throw std::runtime_error(settingsPath.string() + ": a level without identifier");
    catalog.levels.push_back(level["identifier"].get<std::string>());
  }
  for (const auto& level : catalog.levels) {
    const fs::path scene = root / "scenes" / (level + ".json");
    // The identifier becomes part of a file path, so one holding a slash or ".." is not looked up.
    // It stays in levels, just without geometry.
    if (level.find('/') != std::string::npos || level.find("..") != std::string::npos || !fs::exists(scene)) continue;
    if (auto g = ReadGeometry(scene)) catalog.geometry[level] = *g;
  }
  const fs::path descriptors = root / "catalog" / "Vehicles";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(descriptors, ec)) {
    if (entry.path().extension() != ".json") continue;
    nlohmann::json descriptor = ReadJson(entry.path());
    if (!descriptor.contains("vehicle") || !descriptor["vehicle"].is_string())
      throw std::runtime_error(entry.path().string() + ": no \"vehicle\" template");
    const std::string templateName = descriptor["vehicle"].get<std::string>();
    if (templateName.find("..") != std::string::npos)
      throw std::runtime_error(entry.path().string() + ": bad template name");
    const fs::path templatePath = root / "templates" / (templateName + ".json");
    nlohmann::json tmpl = ReadJson(templatePath);
    bool found = false;
    for (const auto& component : tmpl.value("components", nlohmann::json::array())) {
      // The first component with a text identifier supplies the vehicle, and that identifier, not
      // the descriptor's file name, is the key. If two templates share one, the later read
      // replaces the earlier, and directory order is not fixed.
      if (!component.is_object() || !component.contains("identifier") || !component["identifier"].is_string())
        continue;
      CatalogVehicle v;
      v.priceCoins = IntOr(component, "price", 0);
      v.priceGems = IntOr(component, "priceGems", 0);
      v.earlyAccessPrice = IntOr(component, "earlyAccessPrice", 0);
      auto soon = component.find("comingSoon");
      v.comingSoon = soon != component.end() && soon->is_boolean() && soon->get<bool>();
      catalog.vehicles[component["identifier"].get<std::string>()] = v;
      found = true;
      break;
    }
    if (!found) throw std::runtime_error(templatePath.string() + ": no vehicle component with an identifier");
  }
  // Set when the directory could not be opened. The loop then ran zero times, and without this
  // check the catalog would come back with no vehicles.
  if (ec) throw std::runtime_error("cannot list " + descriptors.string() + ": " + ec.message());
  return catalog;
}

}  // namespace cragway::server
