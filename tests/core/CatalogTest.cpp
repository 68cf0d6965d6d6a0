/*
 * Checks how the catalog is read, first on small made-up data and then on the files the game
 * ships. The made-up part covers prices, the upgrade price table and its factors, reloading, error
 * messages, level names and descriptor lookup; its tests start from the fixture's minimal catalog
 * and change or add what they need. The last two tests walk the real catalog, templates and
 * scenes, so an edit to the game's data can fail them without a change in code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/CatalogResources.h"
#include "core/GameServices.h"
#include "core/GameSettings.h"
#include "core/Price.h"
#include "core/VehicleDescriptor.h"
#include "core/VehicleIdentity.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "tests/core/GameStateFixture.h"
#include "tests/support/TempAssets.h"

namespace cragway {
namespace {

using nlohmann::json;

TEST(PriceTest, FromServiceJson) {
  struct Case {
    const char* json;
    int gems, coins;
  };
  // "jams" is read as gems only when "gems" is absent: with both given, 2 wins over 9. A number
  // written as 150.0 still counts as 150, while a text or null counts as 0 instead of raising an
  // error.
  const Case cases[] = {
      {R"({"jams": 5, "coins": 300})", 5, 300},
      {R"({"gems": 2, "jams": 9})", 2, 0},
      {"{}", 0, 0},
      {R"({"coins": 150.0})", 0, 150},
      {R"({"gems": "many", "coins": null})", 0, 0},
  };
  for (const auto& c : cases) {
    Price p(json::parse(c.json));
    EXPECT_EQ(p.Gems(), c.gems) << c.json;
    EXPECT_EQ(p.Coins(), c.coins) << c.json;
  }
}

TEST(UpgradePriceTest, IndexOfTheExplicitTable) {
  struct Case {
    int tier, level, index;
  };
  // A tier has 19 prices, for levels 2 to 20, so the index is (tier - 1) * 19 + level - 2: tier 4,
  // level 20 gives 57 + 18 = 75, the last entry. Level 1 is where a tier starts and has no price;
  // it gives -1, like tiers and levels outside the table.
  const Case cases[] = {{1, 2, 0},  {1, 20, 18}, {2, 2, 19}, {4, 20, 75}, {0, 2, -1},
                        {5, 2, -1}, {1, 1, -1},  {1, 21, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(GameSettings::UpgradePriceIndex(c.tier, c.level), c.index) << c.tier << "/" << c.level;
}

class CatalogFileTest : public test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Minimal names this template as its free vehicle, and a catalog whose template cannot be
    // found is refused.
    engine::Prefab::Register("Vehicles/v", test::VehicleTemplate("v", 20000, 0, 0));
  }
  void TearDown() override {
    // Descriptors registered by one test would otherwise be found by the next.
    CatalogResources::ClearRegistered();
    WorldTest::TearDown();
  }
  // A small catalog that loads without errors. It returns a fresh object per call, so a test may
  // change its copy freely.
  static json Minimal() {
    return {{"freeVehicle", "Vehicles/v"},
            {"worlds", {{{"identifier", "w"}}}},
            {"levels", {{{"identifier", "w01"}, {"world", "w"}, {"label", "1"}, {"last", true}}}}};
  }
};

TEST_F(CatalogFileTest, ExplicitUpgradePriceTable) {
  json data = Minimal();
  json prices = json::array();
  // An entry is ten times its index, so a price tells which entry was read: 200 for tier 2, level
  // 3 comes from index 20.
  for (int i = 0; i < 76; ++i) prices.push_back(i * 10);
  data["upgradePrices"] = prices;
  GameSettings s = GameSettings::FromJson(data, "test");
  EXPECT_EQ(s.UpgradePrice(1, 2), 0);
  EXPECT_EQ(s.UpgradePrice(2, 3), 200);
  EXPECT_EQ(s.UpgradePrice(4, 20), 750);
  // Level 1 has no entry in the table, and the price is then 0 rather than an error.
  EXPECT_EQ(s.UpgradePrice(2, 1), 0);
}

TEST_F(CatalogFileTest, UpgradePricesFromFactorsAndVehiclePrice) {
  GameSettings s = GameSettings::FromJson(Minimal(), "test");
  ASSERT_EQ(s.upgradePriceFactors.size(), 10u);  // the reference factors
  VehicleIdentity v;
  v.price = 20000;
  // Factor times base for levels 2 to 11, hence the index level - 2 below. The base is the
  // vehicle's price divided by the catalog's divider.
  const int expected[] = {200, 400, 800, 1600, 3200, 4600, 6000, 7400, 8800, 10000};
  for (int level = 2; level <= 11; ++level)
    EXPECT_EQ(s.UpgradePriceFactor(level) * v.upgradePriceBase(s.upgradePriceBaseDivider), expected[level - 2]);
  // Ten factors reach from level 2 to 11; asking for one more throws instead of repeating the
  // last.
  EXPECT_THROW(s.UpgradePriceFactor(12), std::out_of_range);

  struct Case {
    int price, base;
  };
  // The division drops the remainder: 150 / 100 is 1, and 99 / 100 is 0, so a vehicle cheaper than
  // the divider has a base of 0.
  for (Case c : {Case{150, 1}, Case{0, 0}, Case{99, 0}, Case{45000, 450}}) {
    v.price = c.price;
    EXPECT_EQ(v.upgradePriceBase(100), c.base) << c.price;
  }
}

// Catalog files are parsed once while unchanged; an edit or a broken file is
// seen at the next read.
TEST_F(CatalogFileTest, CatalogFilesAreReadAgainWhenTheyChange) {
  test::TempAssets assets;
  json data = Minimal();
  assets.Write("catalog/GameSettings.json", data.dump());
  EXPECT_EQ(GameSettings::Load().levels.at(0).label, "1");
  // Swapping one digit for another keeps the length, so a check by file size alone would miss this
  // edit.
  data["levels"][0]["label"] = "2";  // same size
  assets.Write("catalog/GameSettings.json", data.dump());
  assets.Touch("catalog/GameSettings.json");
  EXPECT_EQ(GameSettings::Load().levels.at(0).label, "2");
  assets.Write("catalog/GameSettings.json", "{ broken");
  // The second read shows that a failed parse leaves nothing behind that would be served as a
  // valid catalog, neither the broken file nor the earlier good one.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(GameSettings::Load(), engine::LoadError) << "read " << i;
}

TEST_F(CatalogFileTest, ErrorsNameTheFileAndTheField) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* field;
  };
  // Each case spoils one thing and names the field the message must point at. A duplicate is
  // reported at the second level, the one that repeats. Twelve as the highest level needs eleven
  // factors for levels 2 to 12, one more than the ten that are built in. An unknown key is an
  // error too, so a typing mistake does not silently drop a setting.
  const Case cases[] = {
      {"unknown world", [](json& d) { d["levels"][0]["world"] = "nowhere"; }, "levels[0].world"},
      {"missing label", [](json& d) { d["levels"][0].erase("label"); }, "levels[0].label"},
      {"misspelt key", [](json& d) { d["levels"][0]["lats"] = true; }, "levels[0].lats"},
      {"duplicate level", [](json& d) { d["levels"].push_back(d["levels"][0]); }, "levels[1].identifier"},
      {"path in an identifier", [](json& d) { d["worlds"][0]["identifier"] = "../w"; }, "worlds[0].identifier"},
      {"too few factors", [](json& d) { d["upgradeMaxLevel"] = 12; }, "upgradePriceFactors"},
      {"zero divider", [](json& d) { d["upgradePriceBaseDivider"] = 0; }, "upgradePriceBaseDivider"},
      {"missing template", [](json& d) { d["freeVehicle"] = "Vehicles/none"; }, "freeVehicle"},
      {"short price table", [](json& d) { d["upgradePrices"] = {1, 2}; }, "upgradePrices"},
  };
  for (const auto& c : cases) {
    json data = Minimal();
    c.change(data);
    try {
      GameSettings::FromJson(data, "cat.json");
      // Reached only when the spoiled catalog was accepted.
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const engine::LoadError& e) {
      // Looks for the file name and the field as one piece, for example "cat.json:
      // levels[0].world", so a message that names them apart does not pass.
      EXPECT_NE(std::string(e.what()).find(std::string("cat.json: ") + c.field), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST_F(CatalogFileTest, LevelName) {
  // Knows a single key and returns any other unchanged, so a name built from the wrong key shows
  // up in the comparison.
  struct Texts final : ITextSource {
    std::string GetText(const std::string& key) override { return key == "world.w" ? "Woods" : key; }
  };
  GameServices::SetTexts(std::make_shared<Texts>());
  GameSettings s = GameSettings::FromJson(Minimal(), "test");
  // The world's text and the level's label are joined by a no-break space, which keeps them on one
  // line.
  EXPECT_EQ(LevelName::GetLevelName(s.levels[0]), "Woods\u00A0" "1");
  GameServices::SetTexts(nullptr);
  // Without a text for the key, the key stands in.
  EXPECT_EQ(LevelName::GetLevelName(s.levels[0]), "world.w\u00A0" "1");
}

TEST_F(CatalogFileTest, DescriptorsAreFoundByValidIdentifiersOnly) {
  // Registers the descriptor in memory, so the lookup needs no file for it.
  CatalogResources::Register("Vehicles/v", json{{"vehicle", "Vehicles/v"}, {"icon", "icons/v"}});
  const VehicleDescriptor* d = VehicleDescriptor::Find("v");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->identifier(), "v");
  EXPECT_EQ(d->icon, "icons/v");

  engine::LogCapture log;
  // Identifiers come from the service: nothing but a plain name reaches the file system.
  EXPECT_EQ(VehicleDescriptor::Find("../../templates/Vehicles/v"), nullptr);
  EXPECT_EQ(VehicleDescriptor::Find("unknown"), nullptr);
  // One error for the path and one for the unknown name: a failed Find returns null but does not
  // stay silent.
  EXPECT_EQ(log.count(engine::LogLevel::Error), 2u);

  // A descriptor whose template is another vehicle would never be found by that vehicle.
  engine::Prefab::Register("Vehicles/w", test::VehicleTemplate("w", 0, 0, 0));
  CatalogResources::Register("Vehicles/x", json{{"vehicle", "Vehicles/w"}});
  // Registered as "x" but pointing at the template of "w". Load throws on the mismatch.
  EXPECT_THROW(VehicleDescriptor::Load("x"), engine::LoadError);
  // No template: no identifier.
  CatalogResources::Register("Vehicles/y", json{{"vehicle", nullptr}, {"icon", "icons/y"}});
  // Unlike the mismatch above, a null vehicle is accepted; the descriptor loads and just has no
  // identifier.
  EXPECT_EQ(VehicleDescriptor::Load("y").identifier(), std::nullopt);
}

// The shipped catalog: every level, world, vehicle template and descriptor loads.
TEST_F(CatalogFileTest, ShippedCatalogLoads) {
  GameSettings s = GameSettings::Load();
  ASSERT_GE(s.worlds.size(), 3u);
  EXPECT_EQ(s.worlds.front()->identifier, "forest");
  ASSERT_FALSE(s.levels.empty());
  EXPECT_EQ(s.levels[0].identifier, "forest01");
  EXPECT_EQ(s.levels[1].identifier, "forest02");
  for (const auto& w : s.worlds) {
    // Pointers into s.levels, which is not changed while they are in use.
    std::vector<const Level*> own;
    for (const Level& l : s.levels)
      if (l.world == w) own.push_back(&l);
    EXPECT_GE(own.size(), 8u) << w->identifier;
    // Levels of a world are played together, the last one marked.
    for (size_t i = 0; i < own.size(); ++i) {
      // True for the final level of the world and false for the others, so both a missing and a
      // surplus mark are caught.
      EXPECT_EQ(own[i]->last, i + 1 == own.size()) << own[i]->identifier;
      EXPECT_FALSE(own[i]->label.empty());
      if (i > 0) {
        // The vector is contiguous, so the next level in the list is the next address; a level of
        // another world in between breaks the equality.
        EXPECT_EQ(own[i], own[i - 1] + 1) << own[i]->identifier << " is not next to its world";
      }
    }
  }

  std::set<std::string> ids;
  int coinPriced = 0, gemPriced = 0, earlyAccess = 0;
  // The order of the directory entries is not defined, so the loop only collects identifiers and
  // counts.
  for (const auto& entry : std::filesystem::directory_iterator(CatalogResources::Directory() + "/Vehicles")) {
    std::string id = entry.path().stem().string();
    VehicleDescriptor d = VehicleDescriptor::Load(id);
    const VehicleIdentity* v = d.identity();
    ASSERT_NE(v, nullptr) << id;
    // The file's name without its extension must be the identifier in the vehicle's template,
    // because descriptors are looked up by that name.
    EXPECT_EQ(d.identifier(), id);
    EXPECT_FALSE(d.icon.empty()) << id;
    ids.insert(id);
    // The condition adds 1 or 0. A vehicle with a price in gems counts only as gem priced, even if
    // it has a coin price too.
    coinPriced += v->price > 0 && v->priceGems == 0;
    gemPriced += v->priceGems > 0;
    earlyAccess += v->earlyAccessPrice > 0;
  }
  // Every template has its descriptor.
  for (const auto& entry : std::filesystem::directory_iterator(engine::Application::assetsPath() + "/templates/Vehicles"))
    EXPECT_TRUE(ids.count(entry.path().stem().string())) << entry.path();

  const VehicleIdentity* free = s.freeVehicle.get()->root().GetComponent<VehicleIdentity>();
  // Stops the test before the pointer is used below.
  ASSERT_NE(free, nullptr);
  // Owned by every profile; its coin price is what its upgrades are priced from.
  EXPECT_GT(free->upgradePriceBase(s.upgradePriceBaseDivider), 0);
  EXPECT_TRUE(ids.count(free->identifier));
  // Lower bounds, so vehicles can be added without touching the test, while a catalog that lost a
  // kind of price fails.
  EXPECT_GE(ids.size(), 5u);
  EXPECT_GE(coinPriced, 2);
  EXPECT_GE(gemPriced, 1);
  EXPECT_GE(earlyAccess, 1);
}

// Every level of the shipped catalog that can be played has its scene, a
// regular file; a level without one belongs to a world marked as coming soon
// (listed, never played).
TEST_F(CatalogFileTest, EveryPlayableLevelHasAScene) {
  GameSettings s = GameSettings::Load();
  int playable = 0;
  for (const Level& l : s.levels) {
    const std::filesystem::path scene =
        std::filesystem::path(engine::Application::assetsPath()) / "scenes" / (l.identifier + ".json");
    if (l.playable()) {
      ++playable;
      EXPECT_TRUE(std::filesystem::is_regular_file(scene)) << l.identifier << " is playable but has no scene";
    } else {
      // A level without a world ends the test here, before the world is dereferenced.
      ASSERT_TRUE(l.world);
      EXPECT_TRUE(l.world->comingSoon) << l.identifier;
    }
  }
  // Without a minimum the test would pass on a catalog in which no level can be played.
  EXPECT_GE(playable, 8);
  EXPECT_TRUE(s.levels.front().playable());
}

}  // namespace
}  // namespace cragway
