#pragma once

// The HTTP face of the service's OpenID provider: discovery, keys, the
// sign-in and consent pages (HTML served by the service), the token
// endpoint. Registered on the service's server with one call.
//
//   GET  /.well-known/openid-configuration
//   GET  /oidc/jwks
//   GET  /oidc/authorize          the sign-in page
//   POST /oidc/authorize          sign in or create the account -> consent page
//   POST /oidc/consent            allow or cancel -> back to the application
//   POST /oidc/token              code + PKCE verifier -> tokens

#include <functional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace cragway::server {

class OpenIdProvider;

class SignInPages {
 public:
  // A path these routes answer (logged as it is: it carries no identifier).
  static bool Owns(const std::string& path);
  // Judges what the request line and headers tell (method, body length and
  // type); true when the request was answered (refused) here.
  static bool Guard(const httplib::Request& req, httplib::Response& res);
  static void Register(httplib::Server& http, OpenIdProvider& provider, std::function<void(const std::string&)> log);
};

}  // namespace cragway::server
