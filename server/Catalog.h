#pragma once

// The game's catalog as the service needs it: which levels exist and which
// vehicles are sold at what price. Read from the game's own asset files
// (catalog/GameSettings.json, catalog/Vehicles/*.json and the vehicle
// templates they name), so the service and the game never disagree.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cragway::server {

struct CatalogVehicle {
  int64_t priceCoins = 0;
  int64_t priceGems = 0;
  int64_t earlyAccessPrice = 0;
  bool comingSoon = false;
  // The gem price the service charges: the vehicle's gem price, or its early
  // access price when it is not sold for gems otherwise; none for coin
  // vehicles and vehicles without a price.
  std::optional<int64_t> GemPrice() const;
};

// What the service checks rides against, from the level's scene
// (scenes/<level>.json): where the vehicle starts, the finish line and the
// coins the level holds.
struct LevelGeometry {
  double startX = 0, startY = 0;  // world units
  double finishX = 0;
  int64_t length = 0;      // metres from start to finish, as the game measures them
  int64_t coinValue = 0;   // the level's authored coin total
};

struct Catalog {
  std::vector<std::string> levels;  // in play order
  std::map<std::string, CatalogVehicle> vehicles;
  // Levels that have a scene; a level without one cannot be ridden.
  std::map<std::string, LevelGeometry> geometry;

  bool HasLevel(const std::string& id) const;
  // Throws std::runtime_error naming the file that could not be read.
  static Catalog Load(const std::string& assetsDir);
};

}  // namespace cragway::server
