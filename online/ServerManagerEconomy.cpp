// Purchases with game currency, the developer gift, events and the push
// registration.
#include "core/GameManager.h"
#include "core/NewGuid.h"
#include "online/DictionaryExtention.h"
#include "online/EventName.h"
#include "online/ServerManager.h"

using namespace engine;

namespace cragway {

// Reports purchases, gift use, events and push registration to the service. Each public method
// looks up the ServerManager instance and does nothing without one; otherwise it starts a
// coroutine that waits for the service and then sends a JSON request. Gift, event and device
// reports share ReportRoutine, which ignores the answer. The two purchases have their own
// routines: a level's answer is applied to the game state through ParseResponse, while a vehicle's
// answer becomes a yes or no for the callback.
void ServerManager::BuyLevel(const std::string& level, const Price& price) {
  if (ServerManager* s = instance()) s->StartCoroutine(s->BuyLevelRoutine(level, price));
}

void ServerManager::BuyVehicle(const std::string& vehicle, std::function<void(bool)> callback) {
  if (ServerManager* s = instance()) s->StartCoroutine(s->BuyVehicleRoutine(vehicle, std::move(callback)));
}

void ServerManager::ConsumeGift() {
  ServerManager* s = instance();
  if (!s) return;
  // Forgotten before anything is sent, so the menu never shows it twice.
  s->_gift.reset();
  Map body = PrepareData();
  body["action"] = "delete";
  s->StartCoroutine(s->ReportRoutine("/gift", std::move(body)));
}

void ServerManager::LogEvent(const std::string& name, int32_t value, std::optional<Map> data) {
  ServerManager* s = instance();
  if (!s) return;
  // Data that is missing or not a JSON object becomes an empty object. The fields set below come
  // after the caller's, so a caller's entry under one of those keys is overwritten.
  Map body = data && data->is_object() ? std::move(*data) : Map::object();
  body[RequestParameterName::UUID] = NewGuid().ToString();
  body[RequestParameterName::Event] = name;
  body[RequestParameterName::Value] = value;
  SetDeviceInfo(body);
  s->StartCoroutine(s->ReportRoutine("/event", std::move(body)));
}

void ServerManager::RegisterDevice(const std::optional<std::string>& oneSignalId,
                                   const std::optional<std::string>& msgId) {
  ServerManager* s = instance();
  if (!s) return;
  Map body = Map::object();
  // Both keys are sent even when there is no value, then as JSON null.
  body["oneSignalId"] = oneSignalId ? Map(*oneSignalId) : Map(nullptr);
  body["msgId"] = msgId ? Map(*msgId) : Map(nullptr);
  s->StartCoroutine(s->ReportRoutine("/register_device", std::move(body)));
}

Routine ServerManager::BuyLevelRoutine(std::string level, Price price) {
  co_await AwaitService();
  Map body{{"type", "level"}, {"level", level}, {"price", {{"jams", price.Gems()}, {"coins", price.Coins()}}}};
  Request r = JsonRequest("/buy", body);
  if (r) co_await r->Send();
  if (std::optional<Map> answer = response(r.get())) ParseResponse(*answer);
  // The level was bought locally before; a failed report does not undo it.
  GameManager::StateChanged();
}

Routine ServerManager::BuyVehicleRoutine(std::string vehicle, std::function<void(bool)> callback) {
  co_await AwaitService();
  Request r = JsonRequest("/buy", Map{{"type", "vehicle"}, {"vehicle", vehicle}});
  if (r) co_await r->Send();
  // The purchase has been sent by now even without a callback. With one, a missing answer or a
  // missing "success" entry is reported as false.
  if (!callback) co_return;
  std::optional<Map> answer = response(r.get());
  callback(answer && DictionaryExtention::GetBoolean(*answer, "success", false));
}

Routine ServerManager::ReportRoutine(std::string path, Map body) {
  co_await AwaitService();
  Request r = JsonRequest(path, body);
  if (r) co_await r->Send();  // the answer is not read
}

}  // namespace cragway
