#pragma once

// Puts the live ServerManager in the game state's online-client slot, gives
// start-up its start interface and, when the game runs with a service, the
// ghost storage its file downloads. It sits on the client's own object
// (added there by the client), so when the client goes the slots serve their
// stand-ins again.

#include "core/GameServices.h"
#include "core/Intro.h"
#include "engine/core/Component.h"
#include "ghosts/FileDownload.h"

namespace cragway {

class OnlineClientLink final : public engine::Component, public IOnlineClient, public IServerStartup,
                                 public IFileDownload {
  ENGINE_COMPONENT(OnlineClientLink)

  void Awake() override;

  // IOnlineClient
  void BuyLevel(const std::string& level, const Price& price) override;
  void BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback) override;
  void SendRide(const RideUpload& ride, GhostBytesSource ghostBytes) override;
  void Auth(const nlohmann::json& signIn) override;
  void LogEvent(const std::string& name, int32_t value, const nlohmann::json& data) override;
  std::string invitationLinkBase() override;

  // IServerStartup
  void SendStart() override;
  bool Initialized() const override;

  // IFileDownload
  void DownloadFile(const std::string& url, std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace cragway
