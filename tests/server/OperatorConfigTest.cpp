// The operator file: what it may set, and faults that keep a file out.
#include <filesystem>
#include <fstream>

#include "server/OperatorConfig.h"
#include "server/Service.h"
#include "tests/server/ServerTestSupport.h"

namespace cragway::server::test {
namespace {

// Checks the operator file against the catalog loaded from the source assets. The tests load the
// shipped file, feed Parse small faulty documents and match the reason in the exception, look up
// addresses in parsed ranges, and start a Service on a bad file. Parse takes the catalog because a
// level named in the file must exist there. The catalog is loaded anew by each call, so the tests
// share no state.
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
  // Each reason is a fragment of the expected message, which ties the refusal to the intended
  // fault. For example, 3000000000 is an integer, so it must fail on its range and not on its
  // type.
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
      {R"({"countries": {"10.0.0.0/8": "de"}})", "two capital letters"},
      {R"({"countries": {"10.0.0.0/8": 7}})", "must be a text"},
      {R"({"countries": {"10.0.0.0": "DE"}})", "ADDRESS/BITS"},
      {R"({"countries": {"10.0.0.0/33": "DE"}})", "out of range"},
      {R"({"countries": {"10.0.0/8": "DE"}})", "no address"},
  };
  for (const auto& c : cases) {
    try {
      // A malformed text in the table would not pass as a refusal: the JSON library's exceptions
      // do not derive from std::runtime_error, so they escape the catch below.
      OperatorConfig::Parse(nlohmann::json::parse(c.doc), catalog);
      ADD_FAILURE() << c.doc << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.doc << ": " << e.what();
    }
  }
}

TEST(OperatorConfigTest, TheLongestAddressRangeNamesTheCountry) {
  const OperatorConfig config = OperatorConfig::Parse(
      nlohmann::json::parse(R"({"countries": {"10.0.0.0/8": "DE", "10.1.0.0/16": "AT", "127.0.0.0/8": "JP",
                                              "2001:db8::/32": "NZ", "0.0.0.0/0": "ZZ"}})"),
      TheCatalog());
  const struct {
    const char* address;
    std::optional<std::string> country;
  } cases[] = {{"10.2.3.4", "DE"},   {"10.1.200.9", "AT"},       {"127.0.0.1", "JP"},       {"::ffff:127.0.0.1", "JP"},
               {"2001:db8::1", "NZ"}, {"2001:db9::1", std::nullopt}, {"192.0.2.1", "ZZ"}, {"not an address", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(config.CountryOf(c.address), c.country) << c.address;
  EXPECT_EQ(OperatorConfig{}.CountryOf("127.0.0.1"), std::nullopt) << "no ranges, no country";
}

TEST(OperatorConfigTest, ServiceDoesNotStartWithAFaultyFile) {
  std::string dir = MakeTempDir("operator");
  // The temporary stream closes at the end of this statement, so the file is complete before Start
  // reads it.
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
