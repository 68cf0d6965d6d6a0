#pragma once

// Shared pieces of the service tests: a test CA and server certificate made
// with OpenSSL, a throw-away PostgreSQL cluster, a running service and a
// client that speaks to it as the game does.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/Service.h"
#include "server/Storage.h"

namespace httplib {
class ClientImpl;
}

namespace cragway::server::test {

using json = nlohmann::ordered_json;

std::string MakeTempDir(const std::string& name);

// A CA and a certificate for 127.0.0.1 / localhost signed by it, as PEM
// files in `dir`.
struct TestCa {
  std::string caCert, serverCert, serverKey;
  static TestCa Create(const std::string& dir);
};

// One cluster per test run, started on first use as an unprivileged user
// (the "postgres" system user when the tests run as root) with its socket
// in a private directory. Each call gives a fresh database.
class PgCluster {
 public:
  // The address of a new empty database, or none with the reason in *why.
  static std::optional<std::string> NewDatabase(std::string* why);
};

// Skips (or, under CI=true, fails) a test that needs PostgreSQL.
#define CRAGWAY_REQUIRE_POSTGRES(url)                                                  \
  std::string _pg_why;                                                                 \
  auto url = ::cragway::server::test::PgCluster::NewDatabase(&_pg_why);                \
  if (!url) {                                                                          \
    const char* ci = std::getenv("CI");                                                \
    if (ci && std::string(ci) == "true") FAIL() << "PostgreSQL unavailable: " << _pg_why; \
    GTEST_SKIP() << "PostgreSQL unavailable: " << _pg_why;                             \
  }

struct Reply {
  int status = 0;  // 0: no answer (transport failure)
  json body;
  std::string retryAfter;  // the Retry-After header, when sent
  std::string raw;         // the body's bytes (GET downloads)
  std::string contentType;
};

struct Identity {
  std::string profile, device;
  std::string version = "0.1.0", platform = "Linux";
};

Identity NewIdentity();
std::string NewGuidText();

// A service under test with its own database and a TLS client.
class RunningService {
 public:
  // `database`: a sqlite: or postgresql: address; TLS unless `plain`.
  // `adjust` may change the options before the service starts.
  RunningService(const std::string& database, bool plain = false, int maxWorkers = 256,
                 const std::function<void(ServiceOptions&)>& adjust = {});
  ~RunningService();

  Reply Call(const std::string& endpoint, const json& body, const Identity& who);
  Reply CallRaw(const std::string& endpoint, const std::string& body, const std::string& contentType,
                const Identity& who);
  // A plain download (no service headers), path from the host on.
  Reply Get(const std::string& path);
  int port() const { return service_->Port(); }
  Service& service() { return *service_; }
  // Stops and starts the service on the same database (a restart).
  void Restart();
  const std::string& caCert() const { return ca_.caCert; }
  const std::string& database() const { return database_; }
  // A second view of the same database, for checking what was stored.
  Storage& storage();

 private:
  std::unique_ptr<httplib::ClientImpl> Client();
  std::string dir_, database_;
  TestCa ca_;
  bool plain_;
  std::unique_ptr<Service> service_;
  ServiceOptions options_;
  std::unique_ptr<Storage> storage_;
};

std::string Fixture(const std::string& name);

}  // namespace cragway::server::test
