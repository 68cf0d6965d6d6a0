#include "engine/web/WebJson.h"

namespace engine::web {
namespace {

// Deepest bracket nesting outside strings. The parser itself is iterative,
// but the values it builds are walked recursively by their users (copies,
// dumps, comparisons), so depth is bounded at the door.
bool DepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > maxDepth) return false;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::ordered_json> ParseJson(std::string_view text, int maxDepth) {
  if (!DepthWithin(text, maxDepth)) return std::nullopt;
  auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<nlohmann::ordered_json> ParseJsonObject(std::string_view text, int maxDepth) {
  auto value = ParseJson(text, maxDepth);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

}  // namespace engine::web
