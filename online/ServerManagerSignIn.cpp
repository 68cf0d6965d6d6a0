// The social sign-in of the online client: the SDK's start, the
// wait-for-login routine, FacebookLogIn and the account checks.
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "online/OpenIdSignIn.h"
#include "online/ServerManager.h"
#include "online/ServiceSettings.h"
#include "online/SocialSdk.h"

using namespace engine;

namespace cragway {
namespace {

// The read permissions the sign-in asks for, in this order.
const std::vector<std::string>& ReadPermissions() {
  static const std::vector<std::string> p = {"public_profile", "email", "user_friends"};
  return p;
}

// The provider text of the social sign-in in the service's protocol.
constexpr const char* kSocialProvider = "facebook";

ServerManager::SocialSdkFactory& Factory() {
  static ServerManager::SocialSdkFactory factory;
  return factory;
}

}  // namespace

void ServerManager::UseSocialSdk(SocialSdkFactory factory) { Factory() = std::move(factory); }

void ServerManager::StartSocialSdk() {
  // The desktop's social sign-in: OpenID Connect in the system browser,
  // by default with the online service's own provider.
  auto origin = [this]() -> std::optional<std::string> {
    if (!serviceKnown()) return std::nullopt;
    if (offline_ || base_.empty()) return std::string();
    const std::string path = ServiceSettings::ApiPath;
    if (base_.size() > path.size() && base_.compare(base_.size() - path.size(), path.size(), path) == 0)
      return base_.substr(0, base_.size() - path.size());
    return base_;
  };
  if (Factory()) sdk_ = Factory()(*this);
  if (!sdk_) sdk_ = std::make_unique<OpenIdSignIn>(*this, Application::persistentDataPath(), origin, RequestOptions());
  sdk_->Init([this] { OnSocialInitComplete(); });
}

void ServerManager::OnSocialInitComplete() {
  StartCoroutine(WaitForLogin());
  sdk_->ActivateApp();
  sdk_->FetchDeferredAppLinkData([this](const std::string& target) {
    if (target.empty()) return;
    Map body = PrepareData();
    body["appLink"] = target;
    StartCoroutine(ReportRoutine("/deferred_app_link", std::move(body)));
  });
}

// Picks up a login the SDK restored by itself: six looks, half a second
// of game time apart.
Routine ServerManager::WaitForLogin() {
  for (int i = 0; i < 6; ++i) {
    co_await WaitForSeconds{0.5f};
    if (sdk_ && sdk_->IsLoggedIn()) {
      SocialSignIn();
      co_return;
    }
  }
}

void ServerManager::SocialSignIn() {
  Log::Info("Facebook ID: " + sdk_->UserId());
  Auth(Map{{"provider", kSocialProvider}, {"token", sdk_->AccessToken()}});
}

bool ServerManager::loggedIn() const { return sdk_ && sdk_->IsLoggedIn(); }

void ServerManager::FacebookLogIn(std::function<void(bool)> callback) {
  ServerManager* s = instance();
  if (!s || !s->sdk_) {
    if (callback) callback(false);
    return;
  }
  Ref<ServerManager> self(s);
  s->sdk_->LogInWithReadPermissions(ReadPermissions(), [self, callback = std::move(callback)] {
    ServerManager* m = self.get();
    const bool in = m && m->loggedIn();
    if (m) {
      if (in) m->SocialSignIn();
      m->ReloadLeaderboards(true);
    }
    if (callback) callback(in);
  });
}

bool ServerManager::IsLoggedIn() {
  ServerManager* s = instance();
  if (!s || !s->loggedIn()) return false;
  auto it = s->_accounts.find(kSocialProvider);
  return it != s->_accounts.end() && it->second && *it->second == s->sdk_->UserId();
}

bool ServerManager::CheckAccount(const std::string& provider, const std::string& id) {
  ServerManager* s = instance();
  if (!s) return false;
  auto it = s->_accounts.find(provider);
  return it != s->_accounts.end() && it->second && *it->second == id;
}

void ServerManager::ReloadLeaderboards(bool friendsOnly) {
  // Signed in, the player may be another one (or has new friends): the boards
  // are emptied so that the views load them again.
  for (auto& [key, board] : leaderboards) {
    if (friendsOnly && board.scope != "friends") continue;
    board.status = Leaderboard::Status::Empty;
    board.rows.reset();
    staleLoading_.erase(key);
    Announce(board);
  }
}

}  // namespace cragway
