#pragma once

// The service's answers to the game, independent of HTTP: a request is an
// endpoint name, the caller's headers and a body; an answer is a status and
// a JSON object. The HTTP front and the fuzzer both drive this class.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Catalog.h"
#include "server/Identity.h"
#include "server/OperatorConfig.h"
#include "server/Storage.h"

namespace cragway::server {

struct ApiRequest {
  std::string endpoint;  // "start", "refresh", "buy", "gift", "event", "register_device"
  CallerHeaders headers;
  std::string body;
};

struct ApiReply {
  int status = 200;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
};

class Api {
 public:
  using ConfigSource = std::function<std::shared_ptr<const OperatorConfig>()>;
  using Clock = std::function<int64_t()>;  // Unix seconds
  using ErrorLog = std::function<void(const std::string&)>;

  Api(Storage& storage, const Catalog& catalog, ConfigSource config, Clock clock, ErrorLog log);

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

  // The sections shared by the answers of "/start", "/refresh" and "/buy".
  // `mirror`: the state just stored, when the caller has it at hand.
  json Answer(Context& c, bool withGift, bool withMessage, const MirrorState* mirror = nullptr) const;

  Storage& storage_;
  const Catalog& catalog_;
  ConfigSource config_;
  Clock clock_;
  ErrorLog log_;
};

}  // namespace cragway::server
