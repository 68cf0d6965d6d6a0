#pragma once

// Invitations between players: every profile has an invitation code, and
// its link is the link base + "i/" + code. The game hands the address it was
// opened with to "/start" and "/refresh"; an invitation address there makes
// the two players friends. The service also serves the link itself as a
// small page that offers to open the game with the same invitation.

#include <functional>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace cragway::server {

// The game's own address scheme: "cragway://i/" + code.
constexpr const char* kInvitationScheme = "cragway://i/";

// The invitation code an address carries, upper-cased: "cragway://i/CODE" or
// `linkBase` + "i/CODE" (an optional query or fragment after the code is
// ignored). None for anything else, and for a code that is not 4 to 32
// letters and digits. `linkBase` ends with "/"; empty: only the scheme.
std::optional<std::string> InvitationCode(const std::string& address, const std::string& linkBase);

// "/i/" + a well-formed code: the page of an invitation link.
bool IsInvitationPagePath(const std::string& path);

// Who invites with a code: the nick, or an empty text for a player without
// one; none when no profile has the code.
using InviterLookup = std::function<std::optional<std::string>(const std::string& code)>;

// The page of an invitation link (HTML, UTF-8) for an existing code.
std::string InvitationPage(const std::string& code, const std::string& inviterNick);

// Serves GET "/i/{code}" on `http`: the page, or 404 for an unknown code.
void RegisterInvitationPage(httplib::Server& http, InviterLookup lookup,
                            std::function<void(const std::string&)> log);

}  // namespace cragway::server
