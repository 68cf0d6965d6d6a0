#pragma once

// What something costs in game currency. Immutable.

#include <cstdint>

#include <nlohmann/json.hpp>

namespace cragway {

class Price {
 public:
  Price() = default;
  Price(int32_t gems, int32_t coins) : gems_(gems), coins_(coins) {}
  // The service's form: gems from "gems", or "jams" when there is no "gems";
  // coins from "coins"; absent keys give 0.
  explicit Price(const nlohmann::json& object);
  explicit Price(const nlohmann::ordered_json& object);

  // A positive value means the item is bought with gems.
  int32_t Gems() const { return gems_; }
  // Used when Gems is not positive.
  int32_t Coins() const { return coins_; }

  friend bool operator==(const Price&, const Price&) = default;

 private:
  int32_t gems_ = 0;
  int32_t coins_ = 0;
};

}  // namespace cragway
