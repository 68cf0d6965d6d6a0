/*
 * Builds a Message from a service map, passing the title and every line through
 * DevanagariDisplay::Fix and leaving the address as received.
 */
#include "online/Entities.h"

#include "online/DictionaryExtention.h"
#include "services/DevanagariDisplay.h"

namespace cragway {

Message EntityParser::ToMessage(const nlohmann::ordered_json& map) {
  Message m;
  m.title = DictionaryExtention::Get<std::string>(map, "title");
  if (m.title) m.title = DevanagariDisplay::Fix(*m.title);
  m.messages = DictionaryExtention::Get<std::vector<std::string>>(map, "messages");
  // A missing or null entry leaves no list to walk.
  if (m.messages)
    for (std::string& line : *m.messages) line = DevanagariDisplay::Fix(line);
  m.url = DictionaryExtention::Get<std::string>(map, "url");
  return m;
}

}  // namespace cragway
