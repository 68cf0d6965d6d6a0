// Where the player's invitation links point.
#include "engine/storage/PlayerPrefs.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"

namespace cragway {

std::string ServerManager::InvitationLinkBase() {
  ServerManager* self = instance();
  if (!self) return {};
  std::string stored = engine::PlayerPrefs::GetString(ServiceSettings::LinkBaseKey, "");
  if (stored.rfind("https://", 0) == 0 || stored.rfind("http://", 0) == 0) {
    if (stored.back() != '/') stored += '/';
    return stored;
  }
  // The service's own address: its base without the API path. The
  // embedded service is known only once it listens.
  std::string base = self->baseAddress();
  const std::string api = ServiceSettings::ApiPath;
  if (base.size() >= api.size() && base.compare(base.size() - api.size(), api.size(), api) == 0)
    base.resize(base.size() - api.size());
  if (base.empty()) return {};
  return base + "/";
}

}  // namespace cragway
