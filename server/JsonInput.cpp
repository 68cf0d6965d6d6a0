/*
 * Turns the text of a request body into checked C++ values. ParseObject measures the nesting,
 * parses and insists on an object; the field readers then look a key up through Find and test its
 * type, length or range before they hand a value back. Refusals leave as ApiError with status 400,
 * so callers need no error codes. Nothing is kept between calls.
 */
#include "server/JsonInput.h"

#include <cmath>
#include <limits>

namespace cragway::server {

using json = nlohmann::ordered_json;

// Scans the bytes without validating the JSON. With a limit of 32 the 33rd nested bracket ends the
// scan at once and 33 comes back; {"a":[1]} gives 2.
int JsonDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // A backslash covers just the next character, so an escaped quote does not end the string
      // and brackets after it stay uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

json ParseObject(std::string_view body) {
  if (body.empty()) throw ApiError(400, "empty body: a JSON object is expected");
  if (JsonDepth(body, kMaxJsonDepth) > kMaxJsonDepth)
    throw ApiError(400, "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  // With exceptions switched off, a syntax error comes back as a discarded value, which the next
  // line turns into a 400.
  json value = json::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded()) throw ApiError(400, "malformed JSON");
  if (!value.is_object()) throw ApiError(400, "the body must be a JSON object");
  return value;
}

void CheckText(std::string_view text, std::string_view what, size_t maxLength) {
  // Length in code points would be kinder, but bytes bound the storage.
  if (text.size() > maxLength)
    throw ApiError(400, std::string(what) + " is longer than " + std::to_string(maxLength) + " bytes");
  // Read as unsigned, the bytes of UTF-8 letters are 0x80 and above; as signed chars they could be
  // negative and be refused as control characters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) throw ApiError(400, std::string(what) + " contains a control character");
  }
}

namespace {

[[noreturn]] void WrongType(const char* key, const char* want) {
  throw ApiError(400, std::string("\"") + key + "\" must be " + want);
}

const json* Find(const json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> OptText(const json& o, const char* key, size_t maxLength) {
  const json* v = Find(o, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) WrongType(key, "a text");
  const auto& s = v->get_ref<const std::string&>();
  CheckText(s, std::string("\"") + key + "\"", maxLength);
  return s;
}

std::string Text(const json& o, const char* key, size_t maxLength) {
  auto v = OptText(o, key, maxLength);
  if (!v) throw ApiError(400, std::string("\"") + key + "\" is missing");
  return *v;
}

std::optional<std::string> TextOrNull(const json& o, const char* key, size_t maxLength) {
  const json* v = Find(o, key);
  if (!v) throw ApiError(400, std::string("\"") + key + "\" is missing");
  if (v->is_null()) return std::nullopt;
  return OptText(o, key, maxLength);
}

std::optional<int64_t> OptInt(const json& o, const char* key, int64_t min, int64_t max) {
  const json* v = Find(o, key);
  if (!v) return std::nullopt;
  // The parser stores a literal without a minus sign as unsigned. The comparison comes before the
  // cast because 18446744073709551615, cast first, would be -1 and pass as small.
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(max)) WrongType(key, ("an integer up to " + std::to_string(max)).c_str());
    return static_cast<int64_t>(u);
  }
  if (!v->is_number_integer()) WrongType(key, "an integer");
  int64_t i = v->get<int64_t>();
  if (i < min || i > max)
    throw ApiError(400, std::string("\"") + key + "\" must be between " + std::to_string(min) + " and " +
                            std::to_string(max));
  return i;
}

int64_t Int(const json& o, const char* key, int64_t min, int64_t max) {
  auto v = OptInt(o, key, min, max);
  if (!v) throw ApiError(400, std::string("\"") + key + "\" is missing");
  return *v;
}

double Number(const json& o, const char* key, double min, double max) {
  const json* v = Find(o, key);
  if (!v) throw ApiError(400, std::string("\"") + key + "\" is missing");
  if (!v->is_number()) WrongType(key, "a number");
  double d = v->get<double>();
  // NaN makes both comparisons false, so the range test alone would let it through.
  if (!std::isfinite(d) || d < min || d > max)
    throw ApiError(400, std::string("\"") + key + "\" is out of range");
  return d;
}

bool Bool(const json& o, const char* key) {
  const json* v = Find(o, key);
  if (!v) throw ApiError(400, std::string("\"") + key + "\" is missing");
  if (!v->is_boolean()) WrongType(key, "true or false");
  return v->get<bool>();
}

// The pointer leads into `o`: it holds while `o` lives and gains no keys, since an ordered object
// keeps its members in a vector that may move them.
const json* OptObject(const json& o, const char* key) {
  const json* v = Find(o, key);
  if (!v) return nullptr;
  if (!v->is_object()) WrongType(key, "an object");
  return v;
}

const json& Object(const json& o, const char* key) {
  const json* v = OptObject(o, key);
  if (!v) throw ApiError(400, std::string("\"") + key + "\" is missing");
  return *v;
}

}  // namespace cragway::server
