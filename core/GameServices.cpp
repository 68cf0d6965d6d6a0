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

namespace {

template <class I, class Default>
class Slot {
 public:
  I& get() {
    if (custom_) return *custom_;
    return fallback_;
  }
  void set(std::shared_ptr<I> s) { custom_ = std::move(s); }

 private:
  std::shared_ptr<I> custom_;
  Default fallback_;
};

Slot<IOnlineClient, OfflineClient>& Online() {
  static Slot<IOnlineClient, OfflineClient> s;
  return s;
}
Slot<IGamesService, NoGamesService>& Games() {
  static Slot<IGamesService, NoGamesService> s;
  return s;
}
Slot<IDeviceQueries, DesktopDeviceQueries>& Device() {
  static Slot<IDeviceQueries, DesktopDeviceQueries> s;
  return s;
}
Slot<IRemoteConfig, BuiltInRemoteConfig>& Config() {
  static Slot<IRemoteConfig, BuiltInRemoteConfig> s;
  return s;
}
Slot<ITextSource, KeyTexts>& Texts() {
  static Slot<ITextSource, KeyTexts> s;
  return s;
}

}  // namespace

IOnlineClient& GameServices::online() { return Online().get(); }
IGamesService& GameServices::gamesService() { return Games().get(); }
IDeviceQueries& GameServices::device() { return Device().get(); }
IRemoteConfig& GameServices::remoteConfig() { return Config().get(); }
ITextSource& GameServices::texts() { return Texts().get(); }

void GameServices::SetOnline(std::shared_ptr<IOnlineClient> s) { Online().set(std::move(s)); }
void GameServices::SetGamesService(std::shared_ptr<IGamesService> s) { Games().set(std::move(s)); }
void GameServices::SetDevice(std::shared_ptr<IDeviceQueries> s) { Device().set(std::move(s)); }
void GameServices::SetRemoteConfig(std::shared_ptr<IRemoteConfig> s) { Config().set(std::move(s)); }
void GameServices::SetTexts(std::shared_ptr<ITextSource> s) { Texts().set(std::move(s)); }

}  // namespace cragway
