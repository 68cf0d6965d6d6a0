// libFuzzer target of the service's request handlers: arbitrary bodies for
// every call, under three identities (a profile's own device, another
// device, malformed headers), against a real SQLite database.
//
// Input: byte 0 picks the call (and for leaderboards the level), byte 1 the
// identity, the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/Api.h"

using namespace cragway::server;

namespace {

struct World {
  std::unique_ptr<Storage> storage = OpenStorage("sqlite::memory:", 1);
  Catalog catalog = Catalog::Load(CRAGWAY_SOURCE_ASSETS);
  std::shared_ptr<const OperatorConfig> config;
  std::unique_ptr<Api> api;

  World() {
    nlohmann::json doc = nlohmann::json::parse(R"({
      "configuration": {"freeGift": 5, "levelCoins": {"forest01": 300}},
      "levels": {"forest02": {"coins": 1500}, "canyon01": {"jams": 10}},
      "gift": {"id": "g", "message": "hi", "jams": 3},
      "message": {"id": "m", "title": "t", "messages": ["a"]}})");
    config = std::make_shared<const OperatorConfig>(OperatorConfig::Parse(doc, catalog));
    api = std::make_unique<Api>(
        *storage, catalog, [this] { return config; }, [] { return int64_t{1700000000}; },
        [](const std::string&) {}, Unlimited());
  }

  // Every input reaches the handlers: no rate limits.
  static RideOptions Unlimited() {
    RideOptions o;
    o.limits = RateLimits{{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    return o;
  }
};

const char* kEndpoints[] = {"start", "refresh",      "buy",        "gift",   "event",
                            "register_device", "ride", "leaderboards", "ride_ghost", "nothing"};
constexpr size_t kEndpointCount = sizeof kEndpoints / sizeof kEndpoints[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 2) return 0;
  ApiRequest request;
  request.endpoint = kEndpoints[data[0] % kEndpointCount];
  // Path arguments: a real level and scope, or a ride (the body is then the ghost's bytes).
  if (request.endpoint == "leaderboards") request.args = {data[0] & 0x80 ? "forest01" : "canyon01", "global"};
  if (request.endpoint == "ride_ghost") request.args = {"7a1c2f3e-9a57-4d2b-8c11-3e5b7d9a0c42"};
  request.address = "127.0.0.1";
  const std::string profile = "6f1c2f3e-9a57-4d2b-8c11-3e5b7d9a0c42";
  switch (data[1] % 3) {
    case 0:
      request.headers = {profile, "0b6d1f2e-3c4a-4b5d-9e6f-7a8b9c0d1e2f", "0.1.0", "Linux"};
      break;
    case 1:
      request.headers = {profile, "1b6d1f2e-3c4a-4b5d-9e6f-7a8b9c0d1e2f", "0.1.0", "Linux"};
      break;
    default:
      request.headers = {std::string(reinterpret_cast<const char*>(data + 2), std::min<size_t>(size - 2, 40)),
                         std::nullopt, "0.1.0", std::nullopt};
      break;
  }
  request.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  ApiReply reply = world.api->Handle(request);
  if (reply.status < 200 || reply.status > 599 || !reply.body.is_object()) std::abort();
  if (reply.status >= 500) std::abort();  // every input is either served or refused
  (void)reply.body.dump();
  return 0;
}
