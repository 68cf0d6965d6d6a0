#pragma once

// Reading typed values out of the service's JSON objects. The service sends
// numbers as integers or fractions as it pleases; these helpers take what
// fits and give the default for absent keys, null and other JSON types, so a
// malformed answer never throws into game code.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cragway::json_values {

template <class J>
const J* Find(const J& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Integers as they are (clamped to 32 bits); fractions truncated toward zero.
template <class J>
int32_t Int(const J& object, std::string_view key, int32_t fallback = 0) {
  const J* v = Find(object, key);
  if (!v) return fallback;
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (v->is_number_unsigned()) {
    uint64_t u = v->template get<uint64_t>();
    return u > static_cast<uint64_t>(hi) ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(u);
  }
  if (v->is_number_integer()) {
    int64_t i = v->template get<int64_t>();
    if (i < static_cast<int64_t>(lo)) return std::numeric_limits<int32_t>::min();
    if (i > static_cast<int64_t>(hi)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(i);
  }
  if (v->is_number_float()) {
    double d = v->template get<double>();
    if (!std::isfinite(d)) return fallback;
    if (d <= lo) return std::numeric_limits<int32_t>::min();
    if (d >= hi) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(d);
  }
  return fallback;
}

// Any JSON number as a 32-bit float.
template <class J>
float Float(const J& object, std::string_view key, float fallback = 0) {
  const J* v = Find(object, key);
  if (!v || !v->is_number()) return fallback;
  return static_cast<float>(v->template get<double>());
}

template <class J>
bool Bool(const J& object, std::string_view key, bool fallback = false) {
  const J* v = Find(object, key);
  if (!v || !v->is_boolean()) return fallback;
  return v->template get<bool>();
}

}  // namespace cragway::json_values
