/*
 * Handles invitation links from both ends: it extracts the code from an address and serves the web
 * page that such a link opens. Both ways pass through CodeAt, which settles the length, the
 * characters and the upper-case form of a code. The page handler asks the supplied lookup for the
 * inviter's nick and answers with the invitation, a 404 or a 500, each sent through SetPage so
 * that all carry the same headers.
 */
#include "server/Invitations.h"

#include <cctype>
#include <regex>

#include <httplib.h>

#include "server/Html.h"

namespace cragway::server {
namespace {

// Compiled once, on first use. The route in RegisterInvitationPage repeats this pattern, so change
// both together.
const std::regex& PagePath() {
  static const std::regex r(R"(/i/([A-Za-z0-9]{4,32}))");
  return r;
}

// The code at the start of `rest`, up to the end, a query or a fragment.
std::optional<std::string> CodeAt(const std::string& rest) {
  // Without a query or fragment, end is npos and substr takes the whole rest. One trailing slash
  // is dropped too, so "ab12/?x=1" gives "AB12", while "ab12/x" is refused for its inner slash.
  size_t end = rest.find_first_of("?#");
  std::string code = rest.substr(0, end);
  if (!code.empty() && code.back() == '/') code.pop_back();
  if (code.size() < 4 || code.size() > 32) return std::nullopt;
  for (char& c : code) {
    // The cast matters: passing a negative char to isalnum or toupper is undefined.
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return code;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Inline styles are allowed because kStyle sits in the page itself; a script or an outside image
// added to the page would be blocked by this policy.
void SetPage(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  // The page runs no script and loads nothing from anywhere.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The page's address contains the invitation code, and this keeps browsers from passing it on as
  // the referrer.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;background:#2d6b3a;color:#fff;text-align:center;margin:0;padding:3em 1em}"
    "h1{font-size:2em;margin:0 0 .5em}p{font-size:1.2em}"
    "a.open{display:inline-block;margin-top:1em;padding:.8em 2em;border-radius:.5em;background:#f2b705;"
    "color:#222;font-weight:bold;text-decoration:none;font-size:1.3em}";

}  // namespace

// Accepts the game's own scheme or a web link under linkBase, ignoring letter case in the prefix.
// An empty linkBase turns the web form off. As "i/" is appended directly, linkBase has to end with
// a slash; the 2 added to its size skips that "i/".
std::optional<std::string> InvitationCode(const std::string& address, const std::string& linkBase) {
  if (address.size() > 2048) return std::nullopt;
  const std::string scheme = kInvitationScheme;
  if (StartsWithNoCase(address, scheme)) return CodeAt(address.substr(scheme.size()));
  if (!linkBase.empty() && StartsWithNoCase(address, linkBase + "i/"))
    return CodeAt(address.substr(linkBase.size() + 2));
  return std::nullopt;
}

// Matches the whole path, so a trailing slash or a code of three characters gives false.
bool IsInvitationPagePath(const std::string& path) { return std::regex_match(path, PagePath()); }

// Both arguments are expected unescaped, since they are escaped here; escaping them beforehand
// would show the entities as text. An empty nick reads "A friend".
std::string InvitationPage(const std::string& code, const std::string& inviterNick) {
  const std::string who = inviterNick.empty() ? "A friend" : EscapeHtml(inviterNick);
  const std::string link = std::string(kInvitationScheme) + EscapeHtml(code);
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>Ride Cragway together</title><style>" +
         std::string(kStyle) + "</style></head><body>\n<h1>" + who +
         " invites you to ride Cragway</h1>\n"
         "<p>Open the game with this invitation and you become friends: each of you sees the other's rides in "
         "the friends leaderboards.</p>\n<p><a class=\"open\" href=\"" +
         link + "\">Open in Cragway</a></p>\n<p>Invitation code: <b>" + EscapeHtml(code) +
         "</b></p>\n<p><small>Nothing happens? Install Cragway first, then open this page again.</small></p>\n"
         "</body></html>\n";
}

void RegisterInvitationPage(httplib::Server& http, InviterLookup lookup, std::function<void(const std::string&)> log) {
  http.Get(R"(/i/([A-Za-z0-9]{4,32}))", [lookup = std::move(lookup), log = std::move(log)](
                                            const httplib::Request& req, httplib::Response& res) {
    try {
      // The route matches either letter case and CodeAt raises it, so /i/ab12 and /i/AB12 look up
      // the same code.
      std::optional<std::string> code = CodeAt(req.matches[1]);
      std::optional<std::string> nick = code ? lookup(*code) : std::nullopt;
      // Only an absent nick means an unknown invitation. An empty one still gets the page.
      if (!nick) {
        SetPage(res, 404,
                "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Cragway</title><style>" +
                    std::string(kStyle) +
                    "</style></head><body><h1>This invitation is not known</h1>"
                    "<p>Ask your friend for a new link.</p></body></html>\n");
        return;
      }
      SetPage(res, 200, InvitationPage(*code, *nick));
    } catch (const std::exception& e) {
      // The exception's text goes to the log alone; the visitor gets a fixed message. The log
      // function may be empty, hence the test.
      if (log) log(std::string("request failed: ") + e.what());
      SetPage(res, 500, "<!DOCTYPE html>\n<html><body>Internal error</body></html>\n");
    }
  });
}

}  // namespace cragway::server
