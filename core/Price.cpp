/*
 * Builds a Price from either JSON flavour through one template.
 */
#include "core/Price.h"

#include "core/JsonValues.h"

namespace cragway {

namespace {
template <class J>
Price Read(const J& object) {
  // Presence decides, not value: {"gems": 0, "jams": 5} gives 0 gems.
  const char* gemsKey = json_values::Find(object, "gems") ? "gems" : "jams";
  return Price(json_values::Int(object, gemsKey), json_values::Int(object, "coins"));
}
}  // namespace

Price::Price(const nlohmann::json& object) : Price(Read(object)) {}
Price::Price(const nlohmann::ordered_json& object) : Price(Read(object)) {}

}  // namespace cragway
