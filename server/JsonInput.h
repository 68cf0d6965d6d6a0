#pragma once

// Reading request bodies: a depth check before the parser sees the text (the
// JSON library recurses once per nesting level), then typed field readers
// that refuse anything that is not what the game sends.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cragway::server {

// A request the service refuses; `status` is the HTTP status of the answer.
struct ApiError : std::runtime_error {
  ApiError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

constexpr int kMaxJsonDepth = 32;
constexpr size_t kMaxTextLength = 256;

// Nesting depth of arrays and objects, ignoring brackets inside strings;
// stops counting once `limit` is passed.
int JsonDepth(std::string_view text, int limit);

// Parses a body that must be one JSON object; throws ApiError(400).
nlohmann::ordered_json ParseObject(std::string_view body);

// Field readers: absent keys give nullopt, wrong types and out-of-range
// values throw ApiError(400) naming the key.
std::optional<std::string> OptText(const nlohmann::ordered_json& o, const char* key, size_t maxLength = kMaxTextLength);
std::string Text(const nlohmann::ordered_json& o, const char* key, size_t maxLength = kMaxTextLength);
// A text or JSON null (both count as given).
std::optional<std::string> TextOrNull(const nlohmann::ordered_json& o, const char* key, size_t maxLength = kMaxTextLength);
std::optional<int64_t> OptInt(const nlohmann::ordered_json& o, const char* key, int64_t min, int64_t max);
int64_t Int(const nlohmann::ordered_json& o, const char* key, int64_t min, int64_t max);
double Number(const nlohmann::ordered_json& o, const char* key, double min, double max);
bool Bool(const nlohmann::ordered_json& o, const char* key);
const nlohmann::ordered_json* OptObject(const nlohmann::ordered_json& o, const char* key);
const nlohmann::ordered_json& Object(const nlohmann::ordered_json& o, const char* key);

// Checks a text that came from outside (header or key): valid length, no
// control characters. Throws ApiError(400) with `what` in the message.
void CheckText(std::string_view text, std::string_view what, size_t maxLength);

}  // namespace cragway::server
