// Reading JSON answers from the network without trusting them: never
// throws, and refuses nesting deeper than a bound before the parser sees it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace engine::web {

// Deepest nesting of arrays and objects accepted from the network.
inline constexpr int kMaxJsonDepth = 64;

// The text parsed as JSON when it is a well-formed object (keys in their
// order on the wire); none for anything else: malformed text, another kind
// of value, trailing bytes, or nesting deeper than `maxDepth`.
std::optional<nlohmann::ordered_json> ParseJsonObject(std::string_view text, int maxDepth = kMaxJsonDepth);
// Likewise for any JSON value.
std::optional<nlohmann::ordered_json> ParseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace engine::web
