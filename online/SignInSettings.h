#pragma once

// The settings of the browser sign-in: which OpenID provider (issuer), the
// game's client identifier there and the scopes asked for. Any standard
// provider can be set; the default is the online service's own provider.

#include <functional>
#include <string>

namespace cragway {

struct SignInSettings {
  // Keys in the settings store.
  static constexpr const char* IssuerKey = "signin_issuer";
  static constexpr const char* ClientIdKey = "signin_client_id";
  static constexpr const char* ScopesKey = "signin_scopes";

  // Empty: the provider of the online service in use (its address).
  std::string issuer;
  std::string clientId = "cragway";
  // Space-separated; empty: "openid" and those of the permissions asked for.
  std::string scopes;
  // How long the browser may take before the sign-in counts as abandoned.
  double waitSeconds = 300;

  // The stored settings (defaults for what is not stored).
  static SignInSettings Stored();
  static void Store(const SignInSettings& settings);
  // What sign-ins use from now on: the stored settings until Use.
  static SignInSettings Current();
  static void Use(SignInSettings settings);
  static void UseStored();

  // How the browser is opened (default: xdg-open, detached). False when it
  // could not be started.
  using BrowserOpener = std::function<bool(const std::string& url)>;
  static void SetBrowserOpener(BrowserOpener opener);  // empty: the default
  static bool OpenBrowser(const std::string& url);
};

}  // namespace cragway
