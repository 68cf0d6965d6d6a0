/*
 * Forwards the game state's online calls to the static functions of ServerManager. Awake puts this
 * component in the slots the rest of the game calls through, and from then on the methods pass
 * their arguments on. The two calls that take a callback first check that a manager exists, so the
 * caller still gets an answer when there is none.
 */
#include "online/OnlineClientLink.h"

#include "online/ServerManager.h"

namespace cragway {

void OnlineClientLink::Awake() {
  GameServices::SetOnline(engine::Ref<IOnlineClient>(this));
  // Without a service the local-file downloads stay in force.
  if (ServerManager* s = ServerManager::instance(); s && !s->offline())
    FileDownloads::Set(engine::Ref<IFileDownload>(this));
}

void OnlineClientLink::SendRide(const RideUpload& ride, GhostBytesSource ghostBytes) {
  ServerManager::SendRide(ride, std::move(ghostBytes));
}

// With no manager, `done` runs inside this call, so a caller must be ready for it before the call
// returns.
void OnlineClientLink::DownloadFile(const std::string& url, std::function<void(std::optional<std::string>)> done) {
  if (!ServerManager::instance()) {
    // The client is gone (the world is ending): nothing will come.
    if (done) done(std::nullopt);
    return;
  }
  ServerManager::DownloadFile(url, std::move(done));
}

void OnlineClientLink::BuyLevel(const std::string& level, const Price& price) { ServerManager::BuyLevel(level, price); }

void OnlineClientLink::BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback) {
  if (!ServerManager::instance()) {
    // The client is gone (the world is ending): no verdict will come.
    if (callback) callback(false);
    return;
  }
  ServerManager::BuyVehicle(vehicle, std::move(callback));
}

void OnlineClientLink::Auth(const nlohmann::json& signIn) { ServerManager::Auth(ServerManager::Map(signIn)); }

void OnlineClientLink::LogEvent(const std::string& name, int32_t value, const nlohmann::json& data) {
  std::optional<ServerManager::Map> map;
  // Data of any JSON type other than an object is passed on as none.
  if (data.is_object()) map = ServerManager::Map(data);
  ServerManager::LogEvent(name, value, std::move(map));
}

std::string OnlineClientLink::invitationLinkBase() { return ServerManager::InvitationLinkBase(); }

void OnlineClientLink::SendStart() { ServerManager::SendStart(); }
bool OnlineClientLink::Initialized() const { return ServerManager::Initialized(); }

ENGINE_REGISTER_COMPONENT(OnlineClientLink)

}  // namespace cragway
