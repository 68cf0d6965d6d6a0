#pragma once

// Text placed into the service's HTML pages.

#include <string>

namespace cragway::server {

// The text with the five characters that HTML gives meaning escaped, for
// element content and quoted attribute values alike.
inline std::string EscapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace cragway::server
