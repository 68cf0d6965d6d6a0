#pragma once

// Driving the service's sign-in pages as a browser would, without one:
// the authorization request, the sign-in form, the consent form and the
// token request, over plain HTTP on loopback.

#include <httplib.h>

#include <map>
#include <optional>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Jwt.h"
#include "server/OpenIdProvider.h"

namespace cragway::server::test {

struct Pkce {
  std::string verifier, challenge;
  static Pkce Make(const std::string& seed = "a") {
    Pkce p;
    p.verifier = std::string(43, seed.empty() ? 'a' : seed[0]) + "-verifier";
    p.challenge = Base64Url(Sha256(p.verifier));
    return p;
  }
};

struct AuthorizeParams {
  std::string clientId = "cragway";
  std::string redirectUri = "http://127.0.0.1:50123/callback";
  std::string scope = "openid profile";
  std::string state = "state-1";
  std::string nonce = "nonce-1";
  std::string challenge;
  std::string method = "S256";

  std::string Query() const {
    std::string q = "response_type=code&client_id=" + UrlEncode(clientId) + "&redirect_uri=" + UrlEncode(redirectUri) +
                    "&scope=" + UrlEncode(scope) + "&state=" + UrlEncode(state) + "&nonce=" + UrlEncode(nonce);
    if (!challenge.empty()) q += "&code_challenge=" + UrlEncode(challenge) + "&code_challenge_method=" + method;
    return q;
  }
};

struct PageReply {
  int status = 0;
  std::string body, location;
};

class SignInBrowser {
 public:
  explicit SignInBrowser(int port) : client_("127.0.0.1", port) { client_.set_follow_location(false); }
  // Over TLS, checked with the CA file.
  SignInBrowser(int port, const std::string& caCert) : client_("https://127.0.0.1:" + std::to_string(port)) {
    client_.set_follow_location(false);
    client_.set_ca_cert_path(caCert.c_str());
  }

  PageReply Get(const std::string& pathAndQuery) { return Of(client_.Get(pathAndQuery)); }
  PageReply PostForm(const std::string& path, const std::string& form) {
    return Of(client_.Post(path, form, "application/x-www-form-urlencoded"));
  }

  // The sign-in form sent with the authorization request's fields
  // ("signin" or "create"): the consent page, or the sign-in page again.
  PageReply SignIn(const AuthorizeParams& a, const std::string& nickname, const std::string& password,
                   const std::string& action = "signin") {
    return PostForm("/oidc/authorize", a.Query() + "&nickname=" + UrlEncode(nickname) +
                                           "&password=" + UrlEncode(password) + "&action=" + action);
  }
  // The consent page's decision ("allow" or "deny"): the redirect back.
  PageReply Decide(const std::string& consentPage, const std::string& decision) {
    return PostForm("/oidc/consent", "ticket=" + UrlEncode(Ticket(consentPage)) + "&decision=" + decision);
  }
  // The whole way to the redirect with a code (or an error).
  PageReply Authorize(const AuthorizeParams& a, const std::string& nickname, const std::string& password,
                      const std::string& action = "signin", const std::string& decision = "allow") {
    PageReply page = SignIn(a, nickname, password, action);
    if (page.status != 200) return page;
    return Decide(page.body, decision);
  }
  PageReply Token(const std::string& code, const std::string& verifier, const std::string& clientId = "cragway",
                  const std::string& redirectUri = "http://127.0.0.1:50123/callback") {
    return PostForm("/oidc/token", "grant_type=authorization_code&code=" + UrlEncode(code) + "&redirect_uri=" +
                                       UrlEncode(redirectUri) + "&client_id=" + UrlEncode(clientId) +
                                       "&code_verifier=" + UrlEncode(verifier));
  }
  // An ID token for a new or existing account, the whole way.
  std::optional<std::string> IdToken(const std::string& nickname, const std::string& password,
                                     const std::string& action = "signin", const std::string& clientId = "cragway") {
    Pkce pkce = Pkce::Make("t");
    AuthorizeParams a;
    a.clientId = clientId;
    a.challenge = pkce.challenge;
    PageReply back = Authorize(a, nickname, password, action);
    auto code = Param(back.location, "code");
    if (!code) return std::nullopt;
    PageReply t = Token(*code, pkce.verifier, clientId, a.redirectUri);
    auto j = nlohmann::json::parse(t.body, nullptr, false);
    if (t.status != 200 || !j.is_object() || !j["id_token"].is_string()) return std::nullopt;
    return j["id_token"].get<std::string>();
  }

  static std::string Ticket(const std::string& consentPage) {
    std::smatch m;
    static const std::regex r(R"re(name="ticket" value="([^"]+)")re");
    return std::regex_search(consentPage, m, r) ? m[1].str() : std::string();
  }
  // A query parameter of a redirect address.
  static std::optional<std::string> Param(const std::string& url, const std::string& key) {
    const size_t q = url.find('?');
    if (q == std::string::npos) return std::nullopt;
    FormParams p = ParseForm(url.substr(q + 1));
    auto it = p.find(key);
    if (it == p.end()) return std::nullopt;
    return it->second;
  }

 private:
  static PageReply Of(const httplib::Result& r) {
    PageReply out;
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    out.location = r->get_header_value("Location");
    return out;
  }
  httplib::Client client_;
};

}  // namespace cragway::server::test
