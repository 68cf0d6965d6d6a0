#pragma once

// The embedded default service: the reference service run inside the
// game's process on 127.0.0.1 with an ephemeral port, plain HTTP (loopback
// only), its database "service.sqlite" in the data directory. It starts on
// a thread of its own, so no frame waits for the database to open.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace cragway::server {
class Service;
}

namespace cragway {

class EmbeddedService {
 public:
  // Starts the service for the data directory `dataDir`.
  explicit EmbeddedService(const std::string& dataDir);
  // Stops it (requests in progress are finished first).
  ~EmbeddedService();
  EmbeddedService(const EmbeddedService&) = delete;
  EmbeddedService& operator=(const EmbeddedService&) = delete;

  // The start is over, successfully or not.
  bool ready() const { return ready_.load(std::memory_order_acquire); }
  // Once ready: "http://127.0.0.1:<port>/api/simple", or none when the
  // service could not start (the reason is logged).
  std::optional<std::string> baseAddress() const;

  // The operator file the embedded service reads: $CRAGWAY_SERVICE_OPERATOR,
  // else the one shipped with the game's sources.
  static std::string OperatorFile();

 private:
  std::unique_ptr<server::Service> service_;
  std::thread starter_;
  std::atomic<bool> ready_{false};
  int port_ = 0;  // written by the starter before ready_
  bool started_ = false;
};

}  // namespace cragway
