// "/auth": the service checks the ID token it is handed (issuer, key,
// audience, expiry) — never the client's word — and links the account.
#include <string>

#include "server/Api.h"
#include "server/ApiContext.h"
#include "server/JsonInput.h"
#include "server/OpenIdProvider.h"
#include "server/SignInStore.h"
#include "server/TrustedIssuers.h"

namespace cragway::server {

using json = nlohmann::ordered_json;

namespace {

// The provider text of the social sign-in, as the game's protocol names it.
constexpr const char* kSocialProvider = "facebook";

json StateJson(const MirrorState& s) {
  json vehicles = json::object();
  for (const auto& v : s.vehicles) vehicles[v.vehicle] = json::array({v.upgrades[0], v.upgrades[1], v.upgrades[2], v.upgrades[3]});
  json scores = json::object();
  for (const auto& sc : s.scores)
    scores[sc.level] = json{{"progress", sc.progress}, {"completed", sc.completed}, {"distance", sc.distance},
                            {"time", sc.time}};
  return json{{"jams", s.jams}, {"coins", s.coins}, {"vehicles", vehicles}, {"scores", scores}};
}

}  // namespace

Api::SignInAccountKey Api::CheckSignIn(const json& signIn) const {
  const std::string provider = Text(signIn, "provider", 32);
  if (provider == "google") throw ApiError(400, "this service has no games-service sign-in");
  if (provider != kSocialProvider) throw ApiError(400, "unknown sign-in provider");
  const std::string token = Text(signIn, "token", 16384);
  if (!signIn_ || !links_) throw ApiError(401, "sign-in is not offered by this service");
  std::string why;
  // A token of a trusted issuer is checked with that issuer's keys; its
  // account is linked under the issuer, apart from our own provider's.
  if (trusted_) {
    auto issuer = ClaimedIssuer(token);
    if (issuer && trusted_->Trusts(*issuer)) {
      auto account = trusted_->CheckIdToken(token, &why);
      if (!account) throw ApiError(401, "sign-in refused: " + why);
      return {account->issuer, account->subject};
    }
  }
  auto subject = signIn_->CheckIdToken(token, &why);
  if (!subject) throw ApiError(401, "sign-in refused: " + why);
  return {kSocialProvider, *subject};
}

json Api::SignedInAnswer(Context& c, const SignInAccountKey& account, bool withGift, bool withMessage,
                         const MirrorState* mirror) const {
  const int64_t owner = links_->LinkAccount(account.provider, account.subject, c.profile.id, c.now);
  if (owner == c.profile.id) return Answer(c, withGift, withMessage, mirror);
  // The account belongs to a profile made on another device: this device
  // may use that profile from now on, and its stored state comes back to
  // replace the local one — progress follows the player.
  auto target = storage_.FindProfileById(owner);
  if (!target) throw ApiError(409, "the account's profile is gone");
  links_->LinkDevice(owner, c.caller.deviceHash, account.provider, c.now);
  Context t = c;
  t.profile = *target;
  const bool hasState = links_->HasState(owner);
  MirrorState state;
  if (hasState) state = storage_.LoadState(owner);
  json out = Answer(t, withGift, withMessage, hasState ? &state : nullptr);
  if (hasState) out["state"] = StateJson(state);
  return out;
}

Api::Action Api::Auth(const Caller&, const json& body) const {
  const SignInAccountKey subject = CheckSignIn(Object(body, "auth"));
  return [=, this](Context& c) { return ApiReply{200, SignedInAnswer(c, subject, false, true, nullptr)}; };
}

}  // namespace cragway::server
