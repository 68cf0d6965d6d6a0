// The settings' account row over the online client and a scripted service:
// it offers the sign-in until the service lists the social account of the
// signed-in user, then shows the check and the sign-out, and offers the
// sign-in again once signed out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "menus/SettingsScript.h"
#include "online/ServerManager.h"
#include "online/SocialSdk.h"
#include "tests/online/OnlineTestSupport.h"

namespace cragway::test {
namespace {

using engine::GameObject;
using nlohmann::json;

class ScriptedSdk final : public ISocialSdk {
 public:
  void Init(std::function<void()> complete) override {
    initialized = true;
    if (complete) complete();
  }
  bool IsInitialized() const override { return initialized; }
  bool IsLoggedIn() const override { return loggedIn; }
  std::string UserId() const override { return loggedIn ? "subject-1" : ""; }
  std::string AccessToken() const override { return loggedIn ? "header.payload.signature" : ""; }
  void ActivateApp() override {}
  void FetchDeferredAppLinkData(std::function<void(const std::string&)> answer) override { answer(""); }
  void LogInWithReadPermissions(const std::vector<std::string>&, std::function<void()> answer) override {
    pending = std::move(answer);
  }
  void LogOut() override { loggedIn = false; }

  bool initialized = false, loggedIn = false;
  std::function<void()> pending;
};

class SettingsAccount : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    ServerManager::UseSocialSdk([this](ServerManager&) {
      auto sdk = std::make_unique<ScriptedSdk>();
      sdk_ = sdk.get();
      return sdk;
    });
    service().Script("/auth", json{{"accounts", {{{"provider", "facebook"}, {"id", "subject-1"}}}}});
  }
  void TearDown() override {
    ServerManager::UseSocialSdk({});
    OnlineTest::TearDown();
  }
  // The row as the panel has it: the sign-in button, the check, the sign-out button.
  SettingsScript* MakeRow() {
    GameObject* panel = GameObject::Create("Settings");
    panel->SetActive(false);
    panel->AddComponent<engine::RectTransform>();
    auto* settings = panel->AddComponent<SettingsScript>();
    GameObject* row = GameObject::CreateChild(*panel, "Account");
    row->AddComponent<engine::RectTransform>();
    settings->facebookAccount = row;
    auto part = [&](const char* name) {
      GameObject* g = GameObject::CreateChild(*row, name);
      g->AddComponent<engine::RectTransform>();
      return g;
    };
    settings->facebookButton = part("Sign In")->AddComponent<engine::Button>();
    settings->facebookCheck = part("Check");
    settings->facebookSignOutButton = part("Sign Out")->AddComponent<engine::Button>();
    panel->SetActive(true);
    return settings;
  }
  static void Settle() {
    Until([] { return engine::WebRequests::inFlight() == 0 && engine::WebRequests::pendingCompletions() == 0; });
    for (int i = 0; i < 3; ++i) engine::Runtime::Get().Frame(1.0 / 60.0);  // the state change comes at a frame's end
  }
  static bool SignedInShown(SettingsScript& s) {
    return s.facebookCheck->activeSelf() && s.facebookSignOutButton->gameObject().activeSelf() &&
           !s.facebookButton->gameObject().activeSelf() && !s.facebookButton->interactable();
  }
  static bool SignInOffered(SettingsScript& s) {
    return !s.facebookCheck->activeSelf() && !s.facebookSignOutButton->gameObject().activeSelf() &&
           s.facebookButton->gameObject().activeSelf() && s.facebookButton->interactable();
  }
  ScriptedSdk* sdk_ = nullptr;
};

TEST_F(SettingsAccount, TheRowFollowsTheSignInAndTheSignOut) {
  MakeClient();
  ServerManager::SendStart();
  ASSERT_TRUE(Until([] { return ServerManager::Initialized(); }));
  // Past the first seconds, in which a login the SDK restores is sent by itself.
  for (int i = 0; i < 35; ++i) engine::Runtime::Get().Frame(0.1);
  SettingsScript* s = MakeRow();
  Settle();
  EXPECT_TRUE(SignInOffered(*s));

  s->OnFacebookLogIn();
  ASSERT_TRUE(sdk_->pending) << "the sign-in was started";
  sdk_->loggedIn = true;
  sdk_->pending();
  EXPECT_TRUE(SignInOffered(*s)) << "not before the service lists the account";
  Settle();
  ASSERT_EQ(service().count("/auth"), 1u);
  EXPECT_TRUE(SignedInShown(*s));

  s->OnFacebookLogOut();
  EXPECT_FALSE(sdk_->loggedIn);
  EXPECT_TRUE(SignInOffered(*s));
}

}  // namespace
}  // namespace cragway::test
