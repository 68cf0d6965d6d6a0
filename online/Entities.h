#pragma once

// What the service hands the player besides the profile: a developer gift,
// a message to show, and the friends list; and the parser of messages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cragway {

struct Gift {
  std::string message;
  int32_t jams = 0;  // gems
  friend bool operator==(const Gift&, const Gift&) = default;
};

struct Message {
  std::optional<std::string> title;
  std::optional<std::vector<std::string>> messages;  // the lines
  std::optional<std::string> url;                    // an address to open
  friend bool operator==(const Message&, const Message&) = default;
};

struct Friend {
  std::optional<std::string> invite;  // the friend's invitation code
  std::optional<std::string> nick;
  int32_t vehicles = 0;
  int32_t scores = 0;
  friend bool operator==(const Friend&, const Friend&) = default;
};

class EntityParser {
 public:
  // "title" as text and "messages" as a text array, both through the
  // Devanagari display step, and "url" as text; missing entries give none.
  static Message ToMessage(const nlohmann::ordered_json& map);
};

}  // namespace cragway
