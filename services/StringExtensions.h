#pragma once

#include <string>

namespace cragway {

class StringExtensions {
 public:
  // The loaded language's raw text for `key` (no fallback, no Hindi display
  // step, no upper-casing); empty when it has none.
  static std::string Localize(const std::string& key);
};

}  // namespace cragway
