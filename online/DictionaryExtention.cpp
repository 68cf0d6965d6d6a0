/*
 * Reads typed values out of parsed JSON maps without throwing on a missing key or an unsuitable
 * type. The keyed getters all look up through Find; GetInt and GetBoolean then coerce leniently
 * and fall back to the caller's default, while GetText, GetObject and GetArray accept only their
 * exact type. The Convert specializations take a value already in hand and return nullopt when it
 * does not fit.
 */
#include "online/DictionaryExtention.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace cragway {
namespace {

using Map = DictionaryExtention::Map;

constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

int32_t Clamp(int64_t v) { return static_cast<int32_t>(v < kMin ? kMin : v > kMax ? kMax : v); }

// Out-of-range numbers saturate instead of wrapping, so 3000000000 becomes 2147483647; nullopt
// means there is no usable number.
std::optional<int32_t> ToInt(const Map& v) {
  // Unsigned values are tested first because is_number_integer is also true for them, and one
  // above the int64 maximum would turn negative in Clamp.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    return u > static_cast<uint64_t>(kMax) ? static_cast<int32_t>(kMax) : static_cast<int32_t>(u);
  }
  if (v.is_number_integer()) return Clamp(v.get<int64_t>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // The range checks must precede the cast, since converting an out-of-range double to int32_t
    // is undefined.
    if (d <= static_cast<double>(kMin)) return static_cast<int32_t>(kMin);
    if (d >= static_cast<double>(kMax)) return static_cast<int32_t>(kMax);
    // So 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(d));  // the default rounding mode: halves to even
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(s.c_str(), &end, 10);
    // The whole string must be consumed: "12" passes, "12.5" and "12px" do not. A number too big
    // even for long long sets errno and is rejected, not clamped.
    if (errno != 0 || end != s.c_str() + s.size()) return std::nullopt;
    return Clamp(n);
  }
  return std::nullopt;
}

std::optional<bool> ToBool(const Map& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

// Numbers and booleans become their JSON spelling, such as 5 to "5" and true to "true".
std::optional<std::string> ToText(const Map& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  return std::nullopt;
}

}  // namespace

// The result points into the map, so it is valid only while that entry exists.
const Map* DictionaryExtention::Find(const Map& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

// A stored null counts as present and is returned, unlike in GetInt and GetBoolean, where it
// yields the default.
Map DictionaryExtention::GetValue(const Map& map, std::string_view key, const Map& defaultValue) {
  const Map* v = Find(map, key);
  return v ? *v : defaultValue;
}

int32_t DictionaryExtention::GetInt(const Map& map, std::string_view key, int32_t defaultValue) {
  const Map* v = Find(map, key);
  if (!v || v->is_null()) return defaultValue;
  return ToInt(*v).value_or(defaultValue);
}

bool DictionaryExtention::GetBoolean(const Map& map, std::string_view key, bool defaultValue) {
  const Map* v = Find(map, key);
  if (!v || v->is_null()) return defaultValue;
  return ToBool(*v).value_or(defaultValue);
}

std::optional<std::string> DictionaryExtention::GetText(const Map& map, std::string_view key) {
  const Map* v = Find(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

const Map* DictionaryExtention::GetObject(const Map& map, std::string_view key) {
  const Map* v = Find(map, key);
  return v && v->is_object() ? v : nullptr;
}

const Map* DictionaryExtention::GetArray(const Map& map, std::string_view key) {
  const Map* v = Find(map, key);
  return v && v->is_array() ? v : nullptr;
}

template <>
std::optional<std::string> DictionaryExtention::Convert<std::string>(const Map& v) {
  return ToText(v);
}

template <>
std::optional<std::vector<std::string>> DictionaryExtention::Convert<std::vector<std::string>>(const Map& v) {
  // One element without a text form fails the whole list; an empty array gives an empty list.
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Map& e : v) {
    auto text = ToText(e);
    if (!text) return std::nullopt;
    out.push_back(std::move(*text));
  }
  return out;
}

template <>
std::optional<int64_t> DictionaryExtention::Convert<int64_t>(const Map& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  // Values above the int64 maximum are refused rather than clamped.
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v.get<uint64_t>());
  return std::nullopt;
}

template <>
std::optional<double> DictionaryExtention::Convert<double>(const Map& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

template <>
std::optional<bool> DictionaryExtention::Convert<bool>(const Map& v) {
  // Stricter than GetBoolean: 1 and "true" are refused here.
  if (v.is_boolean()) return v.get<bool>();
  return std::nullopt;
}

template <>
std::optional<Map> DictionaryExtention::Convert<Map>(const Map& v) {
  if (v.is_object()) return v;
  return std::nullopt;
}

}  // namespace cragway
