#pragma once

// Puts the live ServerManager in the game state's online-client slot and
// gives start-up its start interface. It sits on the client's own object
// (added there by the client), so when the client goes the slot serves its
// stand-in again.

#include "core/GameServices.h"
#include "core/Intro.h"
#include "engine/core/Component.h"

namespace cragway {

class OnlineClientLink final : public engine::Component, public IOnlineClient, public IServerStartup {
  ENGINE_COMPONENT(OnlineClientLink)

  void Awake() override;

  // IOnlineClient
  void BuyLevel(const std::string& level, const Price& price) override;
  void BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback) override;
  // Ride uploads come with the leaderboards; until then a saved ride stays local.
  void SendRide(const RideUpload&, GhostBytesSource) override {}
  void Auth(const nlohmann::json& signIn) override;
  void LogEvent(const std::string& name, int32_t value, const nlohmann::json& data) override;
  std::string invitationLinkBase() override;

  // IServerStartup
  void SendStart() override;
  bool Initialized() const override;
};

}  // namespace cragway
