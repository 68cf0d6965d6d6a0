/*
 * Serves the browser and token side of an OpenID sign-in over cpp-httplib, leaving the decisions
 * to OpenIdProvider. A GET on /oidc/authorize shows the sign-in form, posting it signs in or
 * creates the account and shows the consent page, and the consent post redirects to the address
 * the provider returns. Nothing is kept here between these steps: the request travels in hidden
 * fields and is checked anew on each authorize post, then a consent ticket stands for it. Register
 * only binds the routes; Guard has to be called separately, before them, for paths that Owns
 * accepts.
 */
#include "server/SignInPages.h"

#include <httplib.h>

#include "server/Html.h"
#include "server/OpenIdProvider.h"

namespace cragway::server {
namespace {

using json = nlohmann::ordered_json;

// Largest accepted form body in bytes: a Content-Length of 16384 passes Guard, 16385 is refused
// with 413.
constexpr size_t kMaxForm = 16 * 1024;

// Pages are never cached, never framed (a consent button under someone
// else's page), and load nothing from elsewhere.
void Secure(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("Pragma", "no-cache");
  res.set_header("X-Frame-Options", "DENY");
  // The sign-in page's own address carries the authorization request in its query, state included,
  // so it must not reach another site as a referrer.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Content-Type-Options", "nosniff");
}

// Escapes title but inserts body as raw HTML, so callers must run every outside value in body
// through EscapeHtml themselves.
void Page(httplib::Response& res, int status, const std::string& title, const std::string& body) {
  Secure(res);
  // With default-src 'none', scripts, images and fonts are blocked; 'unsafe-inline' is what lets
  // the style block below and the style attribute in SignInPage work. frame-ancestors does not
  // fall back to default-src, so it has to be spelled out.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  res.status = status;
  res.set_content(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" + EscapeHtml(title) + "</title><style>"
      "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "background:linear-gradient(160deg,#f6b042,#d9572b);font-family:'DejaVu Sans',sans-serif;color:#2b2118}"
      "main{background:#fffaf2;border-radius:18px;box-shadow:0 12px 40px rgba(60,20,0,.35);padding:32px 36px;"
      "width:340px}"
      "h1{margin:0 0 4px;font-size:26px}p{line-height:1.45}.sub{margin:0 0 22px;color:#7a5a40}"
      "label{display:block;font-weight:bold;margin:14px 0 6px}"
      "input[type=text],input[type=password]{box-sizing:border-box;width:100%;padding:10px 12px;font-size:16px;"
      "border:2px solid #e0c7a8;border-radius:10px;background:#fff}"
      "input:focus{outline:none;border-color:#d9572b}"
      ".row{display:flex;gap:10px;margin-top:22px}"
      "button{flex:1;padding:11px;font-size:16px;font-weight:bold;border:0;border-radius:10px;cursor:pointer}"
      ".go{background:#d9572b;color:#fff}.alt{background:#efe2cf;color:#5a4030}"
      ".link{background:none;color:#7a5a40;text-decoration:underline;font-weight:normal;font-size:14px;"
      "padding:10px 0 0;flex:none}"
      ".error{background:#fde3dc;border-left:4px solid #c0392b;padding:8px 12px;border-radius:6px;color:#8e2a1d}"
      "ul{padding-left:20px}"
      "</style></head><body><main>" + body + "</main></body></html>\n",
      "text/html; charset=utf-8");
}

// Used where there is no address to send the browser back to, so the user is told to start over
// from the game. It escapes text, so callers pass it plain.
void ErrorPage(httplib::Response& res, int status, const std::string& text) {
  Page(res, status, "Sign-in", "<h1>Sign-in</h1><p class=\"error\">" + EscapeHtml(text) +
                                   "</p><p>Close this window and try again from the game.</p>");
}

void Json(httplib::Response& res, int status, const json& body) {
  Secure(res);
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Writes the authorization request back as form fields that CheckAuthorize reads on the next post.
// response_type and code_challenge_method are constants here, not copies of what came in.
std::string Hidden(const AuthorizeRequest& r) {
  std::string out;
  auto field = [&](const char* name, const std::string& value) {
    out += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + EscapeHtml(value) + "\">";
  };
  field("client_id", r.clientId);
  field("redirect_uri", r.redirectUri);
  field("scope", r.scope);
  field("response_type", "code");
  field("code_challenge", r.codeChallenge);
  field("code_challenge_method", "S256");
  // An absent state or nonce is left out, not sent empty, so that the post repeats the request as
  // it arrived.
  if (r.state) field("state", *r.state);
  if (r.nonce) field("nonce", *r.nonce);
  return out;
}

// Also shown again after a failed attempt, with the nickname filled in and the reason in error;
// the password is not sent back. An empty error leaves out the message paragraph.
void SignInPage(httplib::Response& res, int status, OpenIdProvider& p, const AuthorizeRequest& r,
                const std::string& nickname, const std::string& error) {
  std::string body = "<h1>Sign in</h1><p class=\"sub\">to continue to " + EscapeHtml(p.ClientName(r.clientId)) + "</p>";
  if (!error.empty()) body += "<p class=\"error\" id=\"error\">" + EscapeHtml(error) + "</p>";
  // Cancel sits in a second form with its own copy of the hidden fields, so cancelling submits no
  // nickname or password. In the first form the sign-in button comes first, which makes it the one
  // the Enter key triggers.
  body += "<form method=\"post\" action=\"/oidc/authorize\">" + Hidden(r) +
          "<label for=\"nickname\">Nickname</label>"
          "<input type=\"text\" id=\"nickname\" name=\"nickname\" autocomplete=\"username\" maxlength=\"24\" "
          "autofocus required value=\"" + EscapeHtml(nickname) + "\">"
          "<label for=\"password\">Password</label>"
          "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"current-password\" "
          "maxlength=\"256\" required>"
          "<div class=\"row\"><button class=\"go\" id=\"signin\" name=\"action\" value=\"signin\">Sign in</button>"
          "<button class=\"alt\" id=\"create\" name=\"action\" value=\"create\">Create account</button></div>"
          "</form><form method=\"post\" action=\"/oidc/authorize\">" + Hidden(r) +
          "<button class=\"link\" id=\"cancel\" name=\"action\" value=\"cancel\" formnovalidate>Cancel</button></form><p class=\"sub\" style=\"margin-top:18px;font-size:13px\">A new account needs a nickname of 3 to "
          "24 letters, digits, dots, dashes or underscores and a password of at least 8 characters.</p>";
  Page(res, status, "Sign in", body);
}

// The form carries only the ticket and the decision; the request and the account are not repeated,
// because Decide works from the ticket alone.
void ConsentPage(httplib::Response& res, OpenIdProvider& p, const AuthorizeRequest& r, const SignInAccount& a,
                 const std::string& ticket) {
  const std::string app = EscapeHtml(p.ClientName(r.clientId));
  std::string body = "<h1>Allow " + app + "?</h1><p class=\"sub\">Signed in as <b id=\"account\">" +
                     EscapeHtml(a.nickname) + "</b></p><p>" + app + " will:</p><ul>"
                     "<li>know your nickname</li><li>keep your progress with this account, so that it follows "
                     "you to every device you sign in on</li></ul>"
                     "<form method=\"post\" action=\"/oidc/consent\"><input type=\"hidden\" name=\"ticket\" value=\"" +
                     EscapeHtml(ticket) + "\"><div class=\"row\">"
                     "<button class=\"go\" id=\"allow\" name=\"decision\" value=\"allow\">Allow</button>"
                     "<button class=\"alt\" id=\"deny\" name=\"decision\" value=\"deny\">Cancel</button></div></form>";
  // The title takes the unescaped client name because Page escapes it; passing app would escape it
  // twice and show "A&amp;B" for a client called "A&B".
  Page(res, 200, "Allow " + p.ClientName(r.clientId), body);
}

void Redirect(httplib::Response& res, const std::string& location) {
  Secure(res);
  // 303 makes the browser follow with a GET, so a posted form with its password is not sent on to
  // the new address.
  res.status = 303;
  res.set_header("Location", location);
}

// Reads the body only, so parameters in the URL of a post do not count as form fields.
FormParams FormOf(const httplib::Request& req) { return ParseForm(req.body); }

// A missing field and an empty one both come back as an empty string.
std::string Value(const FormParams& f, const char* key) {
  auto it = f.find(key);
  return it == f.end() ? std::string() : it->second;
}

}  // namespace

// Matches whole paths only. A new route has to be added here and in Register, and in Guard's post
// list if it takes a form.
bool SignInPages::Owns(const std::string& path) {
  return path == "/.well-known/openid-configuration" || path == "/oidc/jwks" || path == "/oidc/authorize" ||
         path == "/oidc/consent" || path == "/oidc/token";
}

// Expects a path that Owns accepts: any other is treated as GET-only, so a POST to it would get
// 405.
bool SignInPages::Guard(const httplib::Request& req, httplib::Response& res) {
  auto refuse = [&](int status, const char* text) {
    // The refusal is decided from the headers alone; closing the connection keeps an unread body
    // from being taken for the next request.
    res.set_header("Connection", "close");
    Json(res, status, json{{"error", "invalid_request"}, {"error_description", text}});
    return true;
  };
  // /oidc/authorize takes both methods, so only its POST counts as a form; a PUT there falls to
  // the branch below and gets 405.
  const bool post = req.path == "/oidc/consent" || req.path == "/oidc/token" ||
                    (req.path == "/oidc/authorize" && req.method == "POST");
  if (!post) {
    // HEAD is let through because httplib answers it with the GET handlers.
    if (req.method != "GET" && req.method != "HEAD") return refuse(405, "use GET");
    if (req.has_header("Transfer-Encoding") ||
        (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0"))
      return refuse(400, "a GET has no body");
    return false;
  }
  if (req.method != "POST") return refuse(405, "use POST");
  if (req.has_header("Transfer-Encoding")) return refuse(411, "send the body with a Content-Length");
  const std::string length = req.get_header_value("Content-Length");
  // Digits only and at most nine of them: the largest value, 999999999, fits a 32-bit unsigned
  // long, so std::stoul below cannot throw.
  if (length.empty() || length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos)
    return refuse(411, "a Content-Length is required");
  if (std::stoul(length) > kMaxForm) return refuse(413, "the form is too large");
  std::string type = req.get_header_value("Content-Type");
  // Drops parameters such as "; charset=utf-8"; without a semicolon, find returns npos and the
  // whole value stays.
  type = type.substr(0, type.find(';'));
  if (type != "application/x-www-form-urlencoded") return refuse(415, "send a form");
  return false;
}

// The handlers keep a reference to p, so the provider must outlive the server's use of these
// routes; log is copied.
void SignInPages::Register(httplib::Server& http, OpenIdProvider& p, std::function<void(const std::string&)> log) {
  // A fault is logged without the request (it carries passwords and codes).
  auto guarded = [log](auto handler) {
    // Captured by copy, since the handler runs long after guarded has returned.
    return [handler, log](const httplib::Request& req, httplib::Response& res) {
      try {
        handler(req, res);
      } catch (const std::exception& e) {
        // Calling an empty std::function would throw out of this catch block, hence the test.
        if (log) log(std::string("sign-in request failed: ") + e.what());
        Json(res, 500, json{{"error", "server_error"}});
      }
    };
  };
  http.Get("/.well-known/openid-configuration",
           guarded([&p](const httplib::Request&, httplib::Response& res) { Json(res, 200, p.Discovery()); }));
  http.Get("/oidc/jwks", guarded([&p](const httplib::Request&, httplib::Response& res) { Json(res, 200, p.Jwks()); }));

  http.Get("/oidc/authorize", guarded([&p](const httplib::Request& req, httplib::Response& res) {
             FormParams params;
             // Copies the query into the type ParseForm yields, so the GET and the POST go through
             // the same CheckAuthorize.
             for (const auto& [k, v] : req.params) params.emplace(k, v);
             AuthorizeCheck check = p.CheckAuthorize(params);
             // Three results are possible: a valid request gets the form, a fault with an
             // errorRedirect goes back to the application, and any other fault is shown here.
             if (check.request) return SignInPage(res, 200, p, *check.request, "", "");
             if (check.errorRedirect) return Redirect(res, *check.errorRedirect);
             ErrorPage(res, 400, check.description);
           }));

  http.Post("/oidc/authorize", guarded([&p](const httplib::Request& req, httplib::Response& res) {
              FormParams form = FormOf(req);
              AuthorizeCheck check = p.CheckAuthorize(form);
              if (!check.request) {
                if (check.errorRedirect) return Redirect(res, *check.errorRedirect);
                return ErrorPage(res, 400, check.description);
              }
              // Comes after the check, because Cancelled needs a checked request, and before any
              // credentials are read.
              if (Value(form, "action") == "cancel") return Redirect(res, p.Cancelled(*check.request));
              const std::string nickname = Value(form, "nickname");
              const std::string password = Value(form, "password");
              // Any other action, a missing one included, counts as signing in.
              const bool create = Value(form, "action") == "create";
              SignInAccount account;
              SignInOutcome outcome = create ? p.CreateAccount(nickname, password, req.remote_addr, &account)
                                             : p.SignIn(nickname, password, req.remote_addr, &account);
              // Each outcome returns its own page. There is no default, so a new outcome without a
              // case would end the handler with no response set.
              switch (outcome) {
                case SignInOutcome::SignedIn:
                  // A newly created account also arrives here and goes straight to consent,
                  // without a second sign-in.
                  return ConsentPage(res, p, *check.request, account, p.IssueConsentTicket(*check.request, account));
                case SignInOutcome::WrongPassword:
                  return SignInPage(res, 401, p, *check.request, nickname, "Wrong nickname or password.");
                case SignInOutcome::TooManyAttempts:
                  res.set_header("Retry-After", "60");
                  return SignInPage(res, 429, p, *check.request, nickname,
                                    "Too many attempts. Wait a minute and try again.");
                case SignInOutcome::NicknameTaken:
                  return SignInPage(res, 409, p, *check.request, nickname, "This nickname is taken.");
                case SignInOutcome::BadNickname:
                  return SignInPage(res, 400, p, *check.request, nickname,
                                    "A nickname has 3 to 24 letters, digits, dots, dashes or underscores.");
                case SignInOutcome::BadPassword:
                  return SignInPage(res, 400, p, *check.request, nickname,
                                    "A password has at least 8 characters.");
              }
            }));

  http.Post("/oidc/consent", guarded([&p](const httplib::Request& req, httplib::Response& res) {
              FormParams form = FormOf(req);
              const std::string decision = Value(form, "decision");
              // Checked before Decide, so a malformed post does not touch the ticket.
              if (decision != "allow" && decision != "deny") return ErrorPage(res, 400, "No decision was made.");
              auto location = p.Decide(Value(form, "ticket"), decision == "allow");
              // Without a valid ticket no return address is known, so the message is shown here.
              if (!location) return ErrorPage(res, 400, "This sign-in has expired or was finished already.");
              Redirect(res, *location);
            }));

  http.Post("/oidc/token", guarded([&p](const httplib::Request& req, httplib::Response& res) {
              // Token supplies the status along with the body, so its errors take the same path as
              // its successes.
              auto [status, body] = p.Token(FormOf(req));
              Json(res, status, body);
            }));
}

}  // namespace cragway::server
