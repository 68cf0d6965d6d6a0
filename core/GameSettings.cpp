/*
 * Turns the catalog's JSON into a checked GameSettings and answers price lookups from it. Load
 * reads the resource and hands it to FromJson, which checks the free vehicle and the upgrade
 * numbers, then the worlds, then the levels that refer to them. A violated rule is reported with
 * the file and field, so later code can rely on unique identifiers and on a price factor for each
 * level up to the maximum. Level names are put together separately from the localized world text.
 */
#include "core/GameSettings.h"

#include <map>
#include <stdexcept>

#include "core/CatalogReader.h"
#include "core/CatalogResources.h"
#include "core/GameServices.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"

namespace cragway {

int GameSettings::UpgradePriceIndex(int tier, int level) {
  // Each tier fills 19 consecutive entries, as level 1 has no price. Tier 2, level 5 gives 19 + 3
  // = 22, and tier 4, level 20 gives 57 + 18 = 75, the last entry.
  if (tier < 1 || tier > upgradePriceTierCount || level < 2 || level > upgradeLevelCount) return -1;
  return (tier - 1) * (upgradeLevelCount - 1) + (level - 2);
}

// Zero can mean a position outside the table or a catalog without upgradePrices, since the array
// starts zeroed.
int32_t GameSettings::UpgradePrice(int tier, int level) const {
  int index = UpgradePriceIndex(tier, level);
  return index < 0 ? 0 : upgradePrices[static_cast<size_t>(index)];
}

// Unlike UpgradePrice this throws for an unknown level. The ten default factors cover levels 2 to
// 11, so 11 gives 50 and 12 throws.
int32_t GameSettings::UpgradePriceFactor(int level) const {
  if (level < 2 || static_cast<size_t>(level - 2) >= upgradePriceFactors.size())
    throw std::out_of_range("no upgrade price factor for level " + std::to_string(level));
  return upgradePriceFactors[static_cast<size_t>(level - 2)];
}

GameSettings GameSettings::Load(const std::string& resource) {
  std::string fileName;
  // Read also fills fileName, which FromJson needs for its error messages.
  std::shared_ptr<const engine::Json> data = CatalogResources::Read(resource, fileName);
  return FromJson(*data, fileName);
}

namespace {

std::vector<int32_t> ReadInts(const CatalogReader& r, const engine::Json& list, const std::string& field) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const engine::Json& v = list[i];
    // The type is tested first, since converting a string or object would throw an error that does
    // not name the field. The range is tested in 64 bits, before the narrowing below could alter
    // the value.
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > INT32_MAX)
      r.Fail(field + "[" + std::to_string(i) + "]", "expected a whole number from 0");
    out.push_back(v.get<int32_t>());
  }
  return out;
}

// The template must exist and carry the vehicle identity.
void CheckVehicleTemplate(const CatalogReader& r, const std::string& field, const std::string& name) {
  // A load error is reported again under the catalog field that named the template. The code after
  // the catch relies on Fail not returning, as prefab would still be null.
  const engine::Prefab* prefab = nullptr;
  try {
    prefab = &engine::Prefab::Require(name);
  } catch (const engine::LoadError& e) {
    r.Fail(field, e.what());
  }
  const auto* identity = prefab->root().GetComponent<VehicleIdentity>();
  if (!identity) r.Fail(field, "template '" + name + "' has no VehicleIdentity");
  if (!CatalogResources::IsValidName(identity->identifier))
    r.Fail(field, "template '" + name + "' has an invalid identifier '" + identity->identifier + "'");
}

}  // namespace

GameSettings GameSettings::FromJson(const engine::Json& data, const std::string& fileName) {
  GameSettings s;
  CatalogReader top(data, fileName, "");

  s.freeVehicle.name = top.Text("freeVehicle");
  CheckVehicleTemplate(top, "freeVehicle", s.freeVehicle.name);

  s.upgradeMaxLevel = top.Int("upgradeMaxLevel", s.upgradeMaxLevel);
  // A maximum of at least 1 also keeps the unsigned conversion in the factor count check below
  // from turning a negative number into a huge one.
  if (s.upgradeMaxLevel < 1) top.Fail("upgradeMaxLevel", "must be at least 1");
  s.upgradePriceBaseDivider = top.Int("upgradePriceBaseDivider", s.upgradePriceBaseDivider);
  if (s.upgradePriceBaseDivider < 1) top.Fail("upgradePriceBaseDivider", "must be at least 1");

  // Level 1 needs no factor, so a maximum of 11 requires 10 entries; extra ones are accepted.
  if (top.Has("upgradePriceFactors"))
    s.upgradePriceFactors = ReadInts(top, top.Array("upgradePriceFactors"), "upgradePriceFactors");
  else
    s.upgradePriceFactors.assign(upgradePriceFactorsDefault.begin(), upgradePriceFactorsDefault.end());
  // Every level up to the maximum needs its factor.
  if (s.upgradePriceFactors.size() + 1 < static_cast<size_t>(s.upgradeMaxLevel))
    top.Fail("upgradePriceFactors", "needs " + std::to_string(s.upgradeMaxLevel - 1) +
                                        " factors for upgradeMaxLevel " + std::to_string(s.upgradeMaxLevel));

  if (top.Has("upgradePrices")) {
    std::vector<int32_t> prices = ReadInts(top, top.Array("upgradePrices"), "upgradePrices");
    // The target is a fixed array, so the count must match before copying: a longer list would
    // write past its end.
    if (prices.size() != s.upgradePrices.size())
      top.Fail("upgradePrices", "needs exactly " + std::to_string(s.upgradePrices.size()) + " entries");
    std::copy(prices.begin(), prices.end(), s.upgradePrices.begin());
  }

  // Worlds are read first because each level looks its world up in this index.
  std::map<std::string, std::shared_ptr<const World>> byId;
  const engine::Json& worlds = top.Array("worlds");
  for (size_t i = 0; i < worlds.size(); ++i) {
    CatalogReader r(worlds[i], fileName, "worlds[" + std::to_string(i) + "]");
    auto w = std::make_shared<World>();
    w->identifier = r.Text("identifier");
    if (!CatalogResources::IsValidName(w->identifier)) r.Fail(r.Field("identifier"), "invalid identifier");
    if (byId.count(w->identifier)) r.Fail(r.Field("identifier"), "duplicate world '" + w->identifier + "'");
    w->comingSoon = r.Bool("comingSoon", false);
    w->gameServicesUnlockAchievement = r.Text("gameServicesUnlockAchievement", "");
    r.Finish();
    // Indexed before the move below, which leaves w empty.
    byId[w->identifier] = w;
    s.worlds.push_back(std::move(w));
  }

  std::map<std::string, size_t> levelIds;
  const engine::Json& levels = top.Array("levels");
  for (size_t i = 0; i < levels.size(); ++i) {
    CatalogReader r(levels[i], fileName, "levels[" + std::to_string(i) + "]");
    Level l;
    l.identifier = r.Text("identifier");
    if (!CatalogResources::IsValidName(l.identifier)) r.Fail(r.Field("identifier"), "invalid identifier");
    // Scores and prices are keyed by the level identifier, so two levels sharing one would also
    // share their progress.
    if (levelIds.count(l.identifier)) r.Fail(r.Field("identifier"), "duplicate level '" + l.identifier + "'");
    std::string world = r.Text("world");
    auto it = byId.find(world);
    if (it == byId.end()) r.Fail(r.Field("world"), "unknown world '" + world + "'");
    // Levels of one world share a single World object, which lives as long as any of them refers
    // to it.
    l.world = it->second;
    l.label = r.Text("label");
    l.last = r.Bool("last", false);
    r.Finish();
    // Recorded before l is moved from, while its identifier is still intact. The list keeps the
    // file's order, which is the order CheckLevels walks.
    levelIds[l.identifier] = i;
    s.levels.push_back(std::move(l));
  }
  top.Finish();
  return s;
}

std::string LevelName::GetLevelName(const Level& level) {
  // FromJson gives each level a world, so this concerns levels built in other ways.
  if (!level.world) throw std::invalid_argument("level '" + level.identifier + "' has no world");
  return GameServices::texts().GetText("world." + level.world->identifier) + "\u00A0" + level.label;
}

}  // namespace cragway
