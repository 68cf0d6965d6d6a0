// Opening addresses outside the game (web pages, mail) through the
// desktop's link opener. The opener sits in a service slot so tests can see
// which address would have been opened instead of starting a browser.
#pragma once

#include <memory>
#include <string>

namespace engine {

class ILinkOpener {
 public:
  virtual ~ILinkOpener() = default;
  // Opens `url`; false when it was refused or could not be handed over.
  virtual bool Open(const std::string& url) = 0;

  // The desktop's opener (Application::OpenURL: web and mail addresses only).
  static std::shared_ptr<ILinkOpener> BuiltIn();
};

struct LinkOpener {
  // Opens `url` with the opener in force.
  static bool Open(const std::string& url);
};

}  // namespace engine
