#pragma once

// The catalog: worlds, the levels in play order, the free vehicle and the
// numbers upgrade prices are made of. Authored data, read-only at run time;
// the game manager loads it once from the catalog resource "GameSettings".
//
// File form (assets/catalog/GameSettings.json):
//   { "freeVehicle": "Vehicles/rover",            // vehicle template
//     "upgradeMaxLevel": 11, "upgradePriceBaseDivider": 100,
//     "upgradePriceFactors": [1, 2, 4, ...],      // one per level from 2
//     "upgradePrices": [ 76 integers ],           // optional
//     "worlds": [ { "identifier": "forest", "comingSoon": false,
//                   "gameServicesUnlockAchievement": "" }, ... ],
//     "levels": [ { "identifier": "forest01", "world": "forest", "label": "1",
//                   "last": false }, ... ] }

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "engine/core/SceneIO.h"

namespace cragway {

struct World {
  std::string identifier;  // the localized name is the text of "world." + identifier
  bool comingSoon = false;
  std::string gameServicesUnlockAchievement;  // reported when a ride in this world starts; empty = none
};

struct Level {
  std::shared_ptr<const World> world;
  std::string identifier;  // key in scores, prices, ghosts and service requests
  std::string label;       // short label, e.g. its number
  bool last = false;       // the last level of its world

  // The asset's own name, which is the name of the level's scene.
  const std::string& name() const { return identifier; }
  // A level of a world that is coming soon has no scene yet: it is listed,
  // never played.
  bool playable() const { return !world || !world->comingSoon; }
};

class GameSettings {
 public:
  static constexpr const char* file = "GameSettings";
  static constexpr int upgradePriceTierCount = 4;
  static constexpr int upgradeLevelCount = 20;
  static constexpr std::array<int32_t, 10> upgradePriceFactorsDefault = {1, 2, 4, 8, 16, 23, 30, 37, 44, 50};

  engine::PrefabRef freeVehicle;  // owned by every profile
  std::vector<std::shared_ptr<const World>> worlds;
  std::vector<Level> levels;  // play order
  int32_t upgradeMaxLevel = 11;
  std::vector<int32_t> upgradePriceFactors;  // entry 0 for level 2
  int32_t upgradePriceBaseDivider = 100;

  // Position in the explicit price table: (tier - 1) * 19 + (level - 2) for
  // tier 1..4 and level 2..20; -1 otherwise.
  static int UpgradePriceIndex(int tier, int level);
  // The table's entry, 0 for a position of -1.
  int32_t UpgradePrice(int tier, int level) const;
  // The factor of level 2..upgradeMaxLevel; std::out_of_range beyond the factors.
  int32_t UpgradePriceFactor(int level) const;

  // Loads and validates a catalog resource; throws engine::LoadError naming
  // the file and the field.
  static GameSettings Load(const std::string& resource = file);
  static GameSettings FromJson(const engine::Json& data, const std::string& fileName);

 private:
  std::array<int32_t, upgradePriceTierCount*(upgradeLevelCount - 1)> upgradePrices{};
};

class LevelName {
 public:
  // The localized world name, a no-break space, and the level's label.
  static std::string GetLevelName(const Level& level);
};

}  // namespace cragway
