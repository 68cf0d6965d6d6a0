#include "online/EmbeddedService.h"

#include <cstdlib>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "online/ServiceSettings.h"
#include "server/Service.h"

#ifndef CRAGWAY_SERVICE_OPERATOR_FILE
#define CRAGWAY_SERVICE_OPERATOR_FILE ""
#endif

namespace cragway {

std::string EmbeddedService::OperatorFile() {
  const char* env = std::getenv("CRAGWAY_SERVICE_OPERATOR");
  if (env && *env) return env;
  return CRAGWAY_SERVICE_OPERATOR_FILE;
}

EmbeddedService::EmbeddedService(const std::string& dataDir) {
  server::ServiceOptions o;
  o.host = "127.0.0.1";
  o.port = 0;
  o.database = "sqlite:" + dataDir + "/service.sqlite";
  o.assetsDir = engine::Application::assetsPath();
  o.operatorConfig = OperatorFile();
  // The sign-in provider's key, made on the first start and kept (0600).
  o.signIn.keyFile = dataDir + "/signin-key.pem";
  // One player: a few workers are plenty.
  o.maxWorkers = 8;
  // The service's request lines carry no identifiers; they go to the game's log.
  o.log = [](const std::string& line) { engine::Log::Info("Service: " + line); };
  service_ = std::make_unique<server::Service>(std::move(o));
  starter_ = std::thread([this] {
    std::string error;
    started_ = service_->Start(&error);
    if (started_) port_ = service_->Port();
    else engine::Log::Error("The embedded online service did not start: " + error);
    ready_.store(true, std::memory_order_release);
  });
}

EmbeddedService::~EmbeddedService() {
  if (starter_.joinable()) starter_.join();
  if (service_) service_->Stop();
}

std::optional<std::string> EmbeddedService::baseAddress() const {
  if (!ready() || !started_) return std::nullopt;
  return "http://127.0.0.1:" + std::to_string(port_) + ServiceSettings::ApiPath;
}

}  // namespace cragway
