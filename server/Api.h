#pragma once

// The service's answers to the game, independent of HTTP: a request is an
// endpoint name, the caller's headers and a body; an answer is a status and
// a JSON object. The HTTP front and the fuzzer both drive this class.

#include <cstdint>
#include <functional>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Catalog.h"
#include "server/Identity.h"
#include "server/OperatorConfig.h"
#include "server/RankIndex.h"
#include "server/RateLimit.h"
#include "server/RideCheck.h"
#include "server/Storage.h"

namespace cragway::server {

class OpenIdProvider;
class SignInStore;
class TrustedIssuers;

struct ApiRequest {
  // "start", "refresh", "buy", "gift", "event", "register_device", "ride",
  // "ride_ghost" (args: ride), "leaderboards" (args: level, scope) and "auth"
  std::string endpoint;
  CallerHeaders headers;
  std::string body;  // JSON, or the ghost's bytes
  std::vector<std::string> args;
  std::string address;  // the caller's network address, for the rate limits
};

struct ApiReply {
  int status = 200;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  int64_t retryAfter = 0;  // seconds, with 429
};

struct RideOptions {
  RateLimits limits;
  RideCheckLimits checks;
  size_t maxGhost = 256 * 1024;
  int topRows = 10;    // leaderboard rows from the top
  int aroundRows = 2;  // rows either side of the player's
};

class Api {
 public:
  using ConfigSource = std::function<std::shared_ptr<const OperatorConfig>()>;
  using Clock = std::function<int64_t()>;  // Unix seconds
  using ErrorLog = std::function<void(const std::string&)>;

  // Loads the rank index from the stored best rides.
  Api(Storage& storage, const Catalog& catalog, ConfigSource config, Clock clock, ErrorLog log,
      RideOptions rides = {});
  ~Api();

  // The address under which the game reaches this service (scheme, host,
  // port), for the ghost and avatar addresses of the answers.
  void SetPublicUrl(const std::string& url) { publicUrl_ = url; }
  const std::string& publicUrl() const { return publicUrl_; }
  // The start of invitation links (ending in "/"); an address under it
  // handed to "/start" or "/refresh" is an invitation, as "cragway://i/..." is.
  void SetLinkBase(const std::string& base) { linkBase_ = base; }
  const std::string& linkBase() const { return linkBase_; }
  // The nick of the player with this invitation code (empty text for one
  // without a nick); none for an unknown code.
  std::optional<std::string> InviterNick(const std::string& code) const;
  // The provider whose ID tokens "/auth" (and "/start" with "auth") take,
  // the other issuers the operator trusts, and the account and device
  // links; without them sign-in is refused.
  void SetSignIn(OpenIdProvider* provider, SignInStore* links, TrustedIssuers* trusted = nullptr) {
    signIn_ = provider;
    links_ = links;
    trusted_ = trusted;
  }
  // GET: a ghost that counts, and a player's avatar (none: unknown).
  std::optional<std::vector<uint8_t>> Ghost(const std::string& ride) const;
  std::optional<std::vector<uint8_t>> Avatar(int64_t playerId) const;
  // Operator commands; deleting takes the player's rows off the ranks at once.
  std::optional<nlohmann::ordered_json> ExportPlayer(const std::string& uuid) const;
  bool DeletePlayer(const std::string& uuid) const;
  // Fills the ranks afresh from the database (after changes made by another
  // process, such as the operator's delete command).
  void ReloadRanks() const;
  // Another service process on the same database changed a player's ranks
  // (the payload of its announcement): this process's index follows.
  void ApplyRankChange(const std::string& payload) const;
  const RankIndex& ranks() const { return *index_; }

  static bool IsEndpoint(const std::string& name);
  // Never throws: refusals become 4xx answers with an "error" text, faults
  // of the service 500 (logged without any identifier).
  ApiReply Handle(const ApiRequest& request) const;

 private:
  using json = nlohmann::ordered_json;
  struct Context;

  // Each call is judged whole before anything is stored: the handler
  // checks the body and returns the action that stores and answers, run
  // only once the profile is bound.
  using Action = std::function<ApiReply(Context&)>;
  Action Start(const Caller& caller, const json& body) const;
  Action Refresh(const Caller& caller, const json& body) const;
  Action Buy(const Caller& caller, const json& body) const;
  Action Gift(const Caller& caller, const json& body) const;
  Action Event(const Caller& caller, const json& body) const;
  Action RegisterDevice(const Caller& caller, const json& body) const;
  Action Ride(const Caller& caller, const json& body) const;
  Action Leaderboards(const Caller& caller, const json& body, const std::vector<std::string>& args) const;
  Action RideGhost(const std::vector<std::string>& args, const std::string& bytes) const;
  Action Auth(const Caller& caller, const json& body) const;
  // The account subject of a sign-in object; ApiError when it is refused.
  // The account a checked ID token names: the link's provider (the
  // protocol's provider text for our own tokens, the issuer for a trusted
  // one's) and its subject there.
  struct SignInAccountKey {
    std::string provider, subject;
  };
  SignInAccountKey CheckSignIn(const json& signIn) const;
  // Links the account to the caller's profile, or — when it is linked to
  // another profile — lets this device use that one, whose stored state
  // comes back under "state".
  json SignedInAnswer(Context& c, const SignInAccountKey& account, bool withGift, bool withMessage,
                      const MirrorState* mirror) const;

  // The leaderboard answer of a level and scope for this player.
  json LeaderboardAnswer(const Context& c, const std::string& level, const std::string& scope) const;
  json Row(int64_t rank, const RankedRide& ride, bool highlighted) const;
  std::string DisplayNick(const RankedRide& ride) const;
  std::mutex& ProfileLock(int64_t profileId) const;
  // Tells the other processes that the player's entry on `level` ("*": every
  // level) changed in the index.
  void AnnounceRankChange(int64_t profileId, const std::string& level) const;
  // An invitation address makes the caller and the inviter friends.
  void RedeemInvitation(const Context& c, const std::optional<std::string>& address) const;
  // The friends leaderboard: the player's and (withFriends) the friends'
  // best rides.
  RankIndex::View FriendsBoard(const Context& c, const std::string& level, bool withFriends) const;

  // The sections shared by the answers of "/start", "/refresh" and "/buy".
  // `mirror`: the state just stored, when the caller has it at hand.
  json Answer(Context& c, bool withGift, bool withMessage, const MirrorState* mirror = nullptr) const;

  Storage& storage_;
  const Catalog& catalog_;
  ConfigSource config_;
  Clock clock_;
  ErrorLog log_;
  RideOptions rides_;
  std::string publicUrl_;
  std::string linkBase_;
  std::unique_ptr<RankIndex> index_;
  std::string processToken_;  // tells this process's own announcements apart
  OpenIdProvider* signIn_ = nullptr;
  SignInStore* links_ = nullptr;
  TrustedIssuers* trusted_ = nullptr;
  std::unique_ptr<TokenBuckets> rideProfile_, rideAddress_, ghostProfile_, ghostAddress_, boardProfile_, boardAddress_;
  // A profile's ride writes and the rank change that follows them run one
  // at a time (striped by profile).
  std::unique_ptr<std::array<std::mutex, 64>> profileLocks_;
};

}  // namespace cragway::server
