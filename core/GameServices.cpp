#include "core/GameServices.h"

#include "core/DefaultServices.h"

namespace cragway {

void OfflineClient::BuyVehicle(const std::string&, std::function<void(bool)> callback) {
  // There is no service yet that could refuse the purchase, so it is
  // confirmed at once. The game manager takes the player's gems only on this
  // answer, so the rule "gems are taken only when the service confirms"
  // holds unchanged once the online client answers instead.
  if (callback) callback(true);
}

std::shared_ptr<IOnlineClient> IOnlineClient::BuiltIn() { return std::make_shared<OfflineClient>(); }
std::shared_ptr<IGamesService> IGamesService::BuiltIn() { return std::make_shared<NoGamesService>(); }
std::shared_ptr<IDeviceQueries> IDeviceQueries::BuiltIn() { return std::make_shared<DesktopDeviceQueries>(); }
std::shared_ptr<IRemoteConfigurationSource> IRemoteConfigurationSource::BuiltIn() {
  return std::make_shared<BuiltInRemoteConfiguration>();
}
std::shared_ptr<ITextSource> ITextSource::BuiltIn() { return std::make_shared<KeyTexts>(); }
std::shared_ptr<IAudioService> IAudioService::BuiltIn() { return std::make_shared<NoAudioService>(); }

}  // namespace cragway
