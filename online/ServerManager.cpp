/*
 * Runs the one live client of the online service and exchanges JSON with it for start, refresh and
 * sign-in. Awake claims the instance, picks the service mode, loads the cached configuration and
 * starts the social sign-in. The static calls find the instance and start routines on it; the
 * start, refresh and sign-in routines each wait for the service address, build a request, send it
 * and pass a valid answer to ParseResponse. The fields base_, offline_ and embedded_ together
 * decide whether a request can be made, and a null request ends like a failed one.
 */
#include "online/ServerManager.h"

#include <ctime>

#include "core/AppHelper.h"
#include "core/GameServices.h"
#include "core/GameManager.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/web/WebJson.h"
#include "online/DeviceInfo.h"
#include "online/DictionaryExtention.h"
#include "online/EmbeddedService.h"
#include "online/OnlineClientLink.h"
#include "online/RemoteConfigurationFormat.h"
#include "online/SocialSdk.h"
#include "services/Localization.h"
#include "services/NotificationManager.h"

using namespace engine;

namespace cragway {
namespace {

// The live client. A Ref reads null once its object is destroyed.
Ref<ServerManager>& Instance() {
  static Ref<ServerManager> instance;
  return instance;
}

constexpr const char* kCacheFileName = "remote_configuration";
// The cache is small; anything larger is not ours.
constexpr size_t kCacheMaxBytes = 1 << 20;

// The local time zone's offset from UTC now, in whole seconds.
int64_t TimeZoneOffset() {
  // tm_gmtoff counts seconds east of UTC and includes daylight saving time, so two hours ahead
  // gives 7200 and five hours behind gives -18000. A failed conversion counts as UTC.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<int64_t>(local.tm_gmtoff);
}

}  // namespace

// ---- the client -----------------------------------------------------------

ServerManager* ServerManager::instance() { return Instance().get(); }

bool ServerManager::Initialized() {
  ServerManager* s = instance();
  return s && s->_initialized;
}

void ServerManager::SendStart() {
  if (ServerManager* s = instance()) s->StartCoroutine(s->StartRoutine());
}

void ServerManager::Refresh() {
  if (ServerManager* s = instance()) s->StartCoroutine(s->RefreshRoutine());
}

cragway::RemoteConfiguration ServerManager::RemoteConfiguration() {
  if (ServerManager* s = instance()) return s->_remoteConfiguration;
  return {};
}

std::optional<std::vector<Friend>> ServerManager::Friends() {
  if (ServerManager* s = instance()) return s->friends;
  return std::nullopt;
}

void ServerManager::Auth(const Map& signIn) {
  ServerManager* s = instance();
  if (!s) return;
  if (!s->started) {
    // A later sign-in before the start replaces the one kept here.
    s->auth = signIn;  // "/start" carries it
    return;
  }
  s->StartCoroutine(s->AuthRoutine(signIn));
}

std::optional<Message> ServerManager::NextMessage() {
  std::optional<Message> m = std::move(message);
  // Moving from an optional leaves it holding a moved-from value, so without the reset HasMessage
  // would stay true.
  message.reset();
  return m;
}

void ServerManager::Awake() {
  // A second client destroys its own game object and returns before owner_ is set, so its
  // OnDestroy skips the clean-up and the first client stays in place.
  if (ServerManager* other = instance(); other && other != this) {
    Object::Destroy(&gameObject());
    return;
  }
  Instance().reset(this);
  owner_ = true;
  // The root is kept, not just this object, because a child would be destroyed along with its
  // parent at a scene change.
  GameObject::DontDestroyOnLoad(&transform().root()->gameObject());

  settings_ = ServiceSettings::Current();
  // Only Address mode knows base_ at this point. In Embedded mode it stays empty until
  // serviceKnown finds the service ready.
  switch (settings_.mode) {
    case ServiceSettings::Mode::Offline:
      offline_ = true;
      break;
    case ServiceSettings::Mode::Address:
      base_ = settings_.baseAddress;
      break;
    case ServiceSettings::Mode::Embedded:
      embedded_ = std::make_unique<EmbeddedService>(Application::persistentDataPath());
      break;
  }

  // The desktop has no advertising identifier (idfa and lat stay unset).
  remoteConfigurationFilePath = Utility::DataFilePath(kCacheFileName);
  // Loaded before this object is published as the configuration source below, so readers that come
  // through GameServices find the cached values already in place.
  LoadRemoteConfiguration();
  StartSocialSdk();

  GameServices::SetRemoteConfiguration(Ref<IRemoteConfigurationSource>(this));
  gameObject().AddComponent<OnlineClientLink>();
}

void ServerManager::OnDestroy() {
  if (!owner_) return;
  // Stops the embedded service with the client it serves.
  embedded_.reset();
}

// Defined here, where EmbeddedService and ISocialSdk are complete types; the header only declares
// them, and unique_ptr needs the full type to delete its object.
ServerManager::ServerManager() = default;
ServerManager::~ServerManager() = default;

// ---- remote configuration ---------------------------------------------------

void ServerManager::LoadRemoteConfiguration() {
  std::optional<cragway::RemoteConfiguration> read;
  const std::string& path = remoteConfigurationFilePath;
  if (files::Exists(path)) {
    // Only a decoding error is handled here, and it counts as having no cache. Other exceptions
    // from reading the file leave the lambda and reach Utility::IO.
    read = Utility::IO([&]() -> std::optional<cragway::RemoteConfiguration> {
      try {
        std::vector<uint8_t> bytes = files::ReadAll(path, kCacheMaxBytes);
        return RemoteConfigurationFormat::Read(bytes);
      } catch (const nrbf::SerializationError& e) {
        Log::Warning(std::string("The remote configuration cache cannot be read: ") + e.what());
        return std::nullopt;
      }
    });
  }
  // A missing file, an unreadable one and one from another version all end in the built-in values.
  // A cache stamped 1.2 is dropped by version 1.3, for example.
  if (!read || read->version != Application::version()) read = cragway::RemoteConfiguration{};
  _remoteConfiguration = std::move(*read);
}

void ServerManager::SaveRemoteConfiguration() {
  // Stamped before writing, since LoadRemoteConfiguration accepts only a cache that carries the
  // running version.
  _remoteConfiguration.version = Application::version();
  std::vector<uint8_t> bytes = RemoteConfigurationFormat::Write(_remoteConfiguration);
  // A new file renamed over the old one: a crash never leaves half a cache.
  Utility::IO([&] { files::WriteAtomic(remoteConfigurationFilePath, bytes); });
}

// ---- request conventions ----------------------------------------------------

bool ServerManager::isValid(const WebRequest* request) {
  // A null request is simply not valid, which lets the routines pass on the result of JsonRequest
  // without a check of their own. Other success codes, such as 204, count as failures too.
  return request && request->isDone() && !request->isNetworkError() && request->responseCode() == 200 &&
         !request->text().empty();
}

std::optional<ServerManager::Map> ServerManager::response(const WebRequest* request) {
  if (!isValid(request)) return std::nullopt;
  return web::ParseJsonObject(request->text());
}

void ServerManager::SetDeviceInfo(Map& body) {
  const std::string player = GameManager::playerUuid().ToString();
  body["player"] = player;
  body["playerUuid"] = player;
  body["version"] = Application::version();
  body["platform"] = DeviceInfo::platform();
  body["deviceModel"] = DeviceInfo::deviceModel();
  body["osVersion"] = DeviceInfo::osVersion();
}

ServerManager::Map ServerManager::PrepareData() {
  Map body = Map::object();
  SetDeviceInfo(body);
  return body;
}

WebRequestOptions ServerManager::RequestOptions() const {
  WebRequestOptions o;
  o.extraCaFile = settings_.extraCaFile;
  return o;
}

void ServerManager::AddHeaders(WebRequest& request) const {
  if (base_.empty() || request.url().rfind(base_, 0) != 0) return;
  request.SetRequestHeader("CW-Profile-UUID", GameManager::playerUuid().ToString());
  request.SetRequestHeader("CW-Device-UUID", GameManager::deviceUuid().ToString());
  request.SetRequestHeader("CW-Version", Application::version());
  request.SetRequestHeader("CW-Platform", DeviceInfo::platform());
  // The embedded service stops with the game, and it waits for connections
  // kept open for reuse: on loopback a new connection per call costs
  // nothing, so quitting the game never waits for an idle one.
  if (embedded_) request.SetRequestHeader("Connection", "close");
}

ServerManager::Request ServerManager::JsonRequest(const std::string& path, const Map& body) const {
  if (offline_ || base_.empty()) return nullptr;
  Request r = WebRequest::Post(base_ + path, body.dump(), "application/json", RequestOptions());
  AddHeaders(*r);
  return r;
}

ServerManager::Request ServerManager::BinaryRequest(const std::string& path, std::string bytes) const {
  if (offline_ || base_.empty()) return nullptr;
  Request r = WebRequest::Post(base_ + path, std::move(bytes), "application/binary", RequestOptions());
  AddHeaders(*r);
  return r;
}

ServerManager::Request ServerManager::AddressRequest(const std::string& method, const std::string& url,
                                                     std::optional<std::string> bytes) const {
  // base_ is not checked as in the other two builders, because the caller gives a full address.
  // While base_ is empty the request goes out without the identity headers.
  if (offline_) return nullptr;
  WebRequestOptions o = RequestOptions();
  o.kind = WebRequestKind::Download;
  Request r = WebRequest::Create(method, url, o);
  if (bytes) r->SetBody(std::move(*bytes), "application/binary");
  AddHeaders(*r);
  return r;
}

// True once the question is settled, whether or not there is a service. In Embedded mode the first
// call after the service is ready sets either base_ or offline_, and later calls return at the
// first test.
bool ServerManager::serviceKnown() {
  if (offline_ || !base_.empty() || !embedded_) return true;
  if (!embedded_->ready()) return false;
  if (auto base = embedded_->baseAddress()) base_ = *base;
  else offline_ = true;  // it did not start (logged): calls fail as without a network
  return true;
}

// Tests once per frame for as long as the embedded service is starting; when the answer is already
// known, no frame is waited for.
Routine ServerManager::AwaitService() {
  while (!serviceKnown()) co_await NextFrame{};
}

// ---- start and refresh ----------------------------------------------------

ServerManager::Map ServerManager::StartBody() {
  Map body = Map::object();
  body["tzOffset"] = TimeZoneOffset();
  body["language"] = Localization::Language();
  body["preferredLanguage"] = AppHelper::PreferredLanguage();
  std::string device = DeviceInfo::uniqueIdentifier();
  // The game's own device UUID stands in when the system gives no identifier, so "device" is not
  // sent as an empty string.
  body["device"] = device.empty() ? GameManager::deviceUuid().ToString() : device;
  if (idfa) {
    body["idfa"] = *idfa;
    body["lat"] = lat;
  }
  // Optional values are left out of the body when they are absent or empty, not sent as null.
  if (auto url = AppHelper::LastUrl(); url && !url->empty()) body["url"] = *url;
  if (auto tracking = GameServices::device().installTrackingId(); tracking && !tracking->empty())
    body["tracking"] = *tracking;
  if (auto installer = GameServices::device().installerPackageName(); installer && !installer->empty())
    body["installer"] = *installer;
  SetDeviceInfo(body);
  if (auto ids = NotificationManager::IDs()) {
    body["oneSignalId"] = ids->OneSignalId;
    body["msgId"] = ids->PushToken;
  }

  Map state = Map::object();
  state["jams"] = GameManager::jams();
  state["coins"] = GameManager::coins();
  Map vehicles = Map::object();
  for (const std::string& v : GameManager::unlockedVehicles()) {
    Map levels = Map::array();
    // The position in the array is the upgrade index, so levels 2, 0, 1 and 3 for upgrades 0 to 3
    // are sent as [2,0,1,3].
    for (int u = 0; u < 4; ++u) levels.push_back(GameManager::GetAvailableUpgradeLevel(v, u));
    vehicles[v] = std::move(levels);
  }
  state["vehicles"] = std::move(vehicles);
  Map scores = Map::object();
  for (const auto& [level, score] : GameManager::bestScores()) scores[level] = score.ToDictionary();
  state["scores"] = std::move(scores);
  body["state"] = std::move(state);

  // The kept sign-in is cleared as soon as it is in the body, so it is used once, even if
  // JsonRequest then returns null or the call fails.
  if (auth) {
    body["auth"] = *auth;
    auth.reset();
  }
  return body;
}

Routine ServerManager::StartRoutine() {
  // Set before the wait: from here on Auth starts its own "/auth" call and no longer fills the
  // slot that StartBody empties.
  started = true;
  co_await AwaitService();
  // The body is built after the wait, so it holds the game state at sending time and not that of
  // the SendStart call.
  Request r = JsonRequest("/start", StartBody());
  if (r) co_await r->Send();
  if (std::optional<Map> answer = response(r.get())) {
    ParseResponse(*answer);
    // Every valid answer sets _gift; without a "gift" object it has an empty message and 0 jams.
    Gift g;
    if (const Map* gift = DictionaryExtention::GetObject(*answer, "gift")) {
      g.message = DictionaryExtention::GetText(*gift, "message").value_or("");
      g.jams = DictionaryExtention::GetInt(*gift, "jams", 0);
    }
    _gift = std::move(g);
    // Invoked after the answer and the gift are stored, so listeners can read both.
    remoteConfigurationLoaded.Invoke();
  }
  // Reached after a failed or impossible call as well: Initialized means that the start has
  // finished, not that the service answered.
  _initialized = true;
  GameManager::StateChanged();
}

Routine ServerManager::RefreshRoutine() {
  co_await AwaitService();
  // The body holds at most the last URL; the player and device are identified by the headers that
  // AddHeaders sets.
  Map body = Map::object();
  if (auto url = AppHelper::LastUrl(); url && !url->empty()) body["url"] = *url;
  Request r = JsonRequest("/refresh", body);
  if (r) co_await r->Send();
  // Unlike the start, a failed refresh does not announce a state change.
  if (std::optional<Map> answer = response(r.get())) {
    ParseResponse(*answer);
    GameManager::StateChanged();
  }
}

// Takes the sign-in by value, because the reference given to Auth may be gone by the time the
// routine resumes.
Routine ServerManager::AuthRoutine(Map signIn) {
  co_await AwaitService();
  Request r = JsonRequest("/auth", Map{{"auth", std::move(signIn)}});
  if (r) co_await r->Send();
  if (std::optional<Map> answer = response(r.get())) {
    ParseResponse(*answer);
    // Passing false marks all cached leaderboards for reload, not just those of friends.
    ReloadLeaderboards(false);
    GameManager::StateChanged();
  }
}

ENGINE_REGISTER_COMPONENT(ServerManager)

}  // namespace cragway
