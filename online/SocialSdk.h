#pragma once

// What the online client needs of a social sign-in: initialisation with a
// completion step, whether a user is logged in, the user's identifier and
// token, the "application opened" event, deferred app-link data and log-in
// with read permissions. On the desktop OpenIdSignIn fills the role (an
// OpenID Connect sign-in in the system browser).
//
// Everything is called, and every completion runs, on the main thread.

#include <functional>
#include <string>
#include <vector>

namespace cragway {

class ISocialSdk {
 public:
  virtual ~ISocialSdk() = default;
  // Starts the SDK (a kept login is read in the background); `complete`
  // runs once it is ready.
  virtual void Init(std::function<void()> complete) = 0;
  virtual bool IsInitialized() const = 0;
  virtual bool IsLoggedIn() const = 0;
  // The logged-in user's identifier and token; empty without a login.
  virtual std::string UserId() const = 0;
  virtual std::string AccessToken() const = 0;
  // The standard event that the application was opened.
  virtual void ActivateApp() = 0;
  // The address of the link that led to the install; empty when none.
  virtual void FetchDeferredAppLinkData(std::function<void(const std::string& targetUrl)> answer) = 0;
  // Asks the user to log in; `answer` runs when it is over (IsLoggedIn then
  // tells the outcome).
  virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void()> answer) = 0;
  virtual void LogOut() = 0;
  // Logs one of the SDK's standard app events with a value; a sign-in
  // without app events (the desktop's browser sign-in) has nothing to log.
  virtual void LogAppEvent(const std::string& name, double value) { (void)name, (void)value; }
};

}  // namespace cragway
