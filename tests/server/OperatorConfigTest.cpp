// The operator file: what it may set, and faults that keep a file out.
#include <filesystem>
#include <fstream>

#include "server/OperatorConfig.h"
#include "server/Service.h"
#include "tests/server/ServerTestSupport.h"

namespace cragway::server::test {
namespace {

Catalog TheCatalog() { return Catalog::Load(CRAGWAY_SOURCE_ASSETS_FOR_TESTS); }

TEST(OperatorConfigTest, ShippedFileAndCatalogAgree) {
  Catalog catalog = TheCatalog();
  EXPECT_EQ(catalog.levels.front(), "forest01");
  ASSERT_TRUE(catalog.vehicles.count("crystal"));
  EXPECT_EQ(catalog.vehicles["crystal"].GemPrice(), 60);
  EXPECT_FALSE(catalog.vehicles["sprinter"].GemPrice()) << "a coin vehicle";
  OperatorConfig shipped = OperatorConfig::Load(CRAGWAY_SHIPPED_OPERATOR_FILE, catalog);
  EXPECT_FALSE(shipped.levels.count("forest01")) << "the first level is never sold";
  EXPECT_EQ(shipped.levels.size(), catalog.levels.size() - 1);
}

TEST(OperatorConfigTest, FaultyFilesAreRefusedWithTheReason) {
  const Catalog catalog = TheCatalog();
  const struct {
    const char* doc;
    const char* reason;
  } cases[] = {
      {R"([])", "one JSON object"},
      {R"({"prices": {}})", "unknown entry"},
      {R"({"configuration": {"coinsPerGem": 10}})", "not a value the service sets"},
      {R"({"configuration": {"freeGift": "3"}})", "integer"},
      {R"({"configuration": {"freeGift": 3000000000}})", "out of range"},
      {R"({"configuration": {"ratingAsk": 1}})", "true or false"},
      {R"({"configuration": {"levelCoins": {"moon01": 5}}})", "unknown level"},
      {R"({"levels": {"moon01": {"coins": 5}}})", "not a level of the catalog"},
      {R"({"levels": {"forest02": {"coins": -5}}})", "out of range"},
      {R"({"levels": {"forest02": {}}})", "positive price"},
      {R"({"gift": {"message": "x", "jams": 3}})", "gift.id"},
      {R"({"gift": {"id": "g", "jams": 0}})", "gift.jams"},
      {R"({"message": {"id": "m", "title": "t", "messages": [1]}})", "array of texts"},
  };
  for (const auto& c : cases) {
    try {
      OperatorConfig::Parse(nlohmann::json::parse(c.doc), catalog);
      ADD_FAILURE() << c.doc << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.doc << ": " << e.what();
    }
  }
}

TEST(OperatorConfigTest, ServiceDoesNotStartWithAFaultyFile) {
  std::string dir = MakeTempDir("operator");
  std::ofstream(dir + "/operator.json") << R"({"levels": {"moon01": {"coins": 5}}})";
  ServiceOptions o;
  o.database = "sqlite:" + dir + "/db.sqlite";
  o.operatorConfig = dir + "/operator.json";
  o.log = [](const std::string&) {};
  Service service(o);
  std::string error;
  EXPECT_FALSE(service.Start(&error));
  EXPECT_NE(error.find("operator.json"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cragway::server::test
