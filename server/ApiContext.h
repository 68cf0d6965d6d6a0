#pragma once

// The context of one call inside the Api (its handlers' files share it).

#include <cstdint>
#include <memory>
#include <string>

#include "server/Api.h"

namespace cragway::server {

struct Api::Context {
  Caller caller;
  Profile profile;
  std::shared_ptr<const OperatorConfig> config;
  int64_t now = 0;
  std::string address;  // the caller's, as the connection reports it
};

}  // namespace cragway::server
