/*
 * Forwards each open request to whichever ILinkOpener the service slot holds; the built-in one
 * hands the address to Application::OpenURL and returns its result.
 */
#include "engine/core/LinkOpener.h"

#include "engine/core/Application.h"
#include "engine/core/Services.h"

namespace engine {
namespace {
class DesktopLinkOpener final : public ILinkOpener {
 public:
  bool Open(const std::string& url) override { return Application::OpenURL(url); }
};
}  // namespace

std::shared_ptr<ILinkOpener> ILinkOpener::BuiltIn() { return std::make_shared<DesktopLinkOpener>(); }

bool LinkOpener::Open(const std::string& url) { return Services::Get<ILinkOpener>().Open(url); }

}  // namespace engine
