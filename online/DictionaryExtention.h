#pragma once

// Typed reads from the service's JSON maps. A map is a JSON object as the
// web layer parsed it (keys in their order on the wire); nothing here
// throws, whatever the service sent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace cragway {

class DictionaryExtention {
 public:
  using Map = nlohmann::ordered_json;

  // The entry, or `defaultValue` when the key is missing (or `map` is no map).
  static Map GetValue(const Map& map, std::string_view key, const Map& defaultValue = nullptr);
  // The entry converted to a 32-bit integer: integers clamped to the range,
  // fractions rounded to the nearest (halves to even), truth values 1 / 0,
  // texts holding a whole number read as it. The default when the key is
  // missing, the value is null, or it cannot be converted.
  static int32_t GetInt(const Map& map, std::string_view key, int32_t defaultValue = 0);
  // The entry converted to a truth value: numbers are true when not zero,
  // texts "true" / "false" in any case. The default otherwise.
  static bool GetBoolean(const Map& map, std::string_view key, bool defaultValue = false);

  // Typed entries: the default when the key is missing, none when the value
  // is null, the value itself when it has the wanted type, and none when it
  // does not. Text (`std::string`) also takes the text form of numbers and
  // truth values; a text array (`std::vector<std::string>`) is made from a
  // list whose elements are all texts, numbers or truth values.
  template <class T>
  static std::optional<T> Get(const Map& map, std::string_view key, std::optional<T> defaultValue = std::nullopt);

  // A JSON string only (the service's "text" values); none for anything else.
  static std::optional<std::string> GetText(const Map& map, std::string_view key);
  // The entry when it is an object, else null.
  static const Map* GetObject(const Map& map, std::string_view key);
  // The entry when it is an array, else null.
  static const Map* GetArray(const Map& map, std::string_view key);

 private:
  static const Map* Find(const Map& map, std::string_view key);
  template <class T>
  static std::optional<T> Convert(const Map& value);
};

// The kinds Get knows (defined in the source file).
template <>
std::optional<std::string> DictionaryExtention::Convert<std::string>(const Map& v);
template <>
std::optional<std::vector<std::string>> DictionaryExtention::Convert<std::vector<std::string>>(const Map& v);
template <>
std::optional<int64_t> DictionaryExtention::Convert<int64_t>(const Map& v);
template <>
std::optional<double> DictionaryExtention::Convert<double>(const Map& v);
template <>
std::optional<bool> DictionaryExtention::Convert<bool>(const Map& v);
template <>
std::optional<DictionaryExtention::Map> DictionaryExtention::Convert<DictionaryExtention::Map>(const Map& v);

template <class T>
std::optional<T> DictionaryExtention::Get(const Map& map, std::string_view key, std::optional<T> defaultValue) {
  const Map* v = Find(map, key);
  if (!v) return defaultValue;
  if (v->is_null()) return std::nullopt;
  return Convert<T>(*v);
}

}  // namespace cragway
