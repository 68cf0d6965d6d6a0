#pragma once

// The reference online service as a library: the cragway-server executable
// runs it, and the game can start it inside its own process on 127.0.0.1
// with an ephemeral port as its embedded default.
//
//   cragway::server::ServiceOptions o;
//   o.database = "sqlite:" + dataDir + "/service.sqlite";
//   cragway::server::Service service(o);
//   if (!service.Start(&error)) ...;
//   int port = service.Port();   // then http://127.0.0.1:<port>/api/simple
//   service.Stop();              // also done by the destructor

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Api.h"
#include "server/TrustedIssuers.h"
#include "server/OpenIdProvider.h"

namespace cragway::server {

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: an ephemeral port, see Service::Port
  std::string database = "sqlite:cragway-service.sqlite";  // or postgresql://...
  int databaseConnections = 8;  // PostgreSQL pool size (SQLite uses one)
  std::string assetsDir;        // the game's assets; empty: the ones this build was made from
  std::string operatorConfig;   // operator JSON file; empty: nothing configured
  // TLS certificate chain and key (PEM). Without them the service speaks
  // plain HTTP and then only on a loopback address.
  std::string tlsCert, tlsKey;
  int maxWorkers = 256;  // threads; each open connection holds one
  int readTimeoutSeconds = 5;
  int writeTimeoutSeconds = 5;
  int keepAliveSeconds = 5;
  size_t maxBody = 512 * 1024;
  // The address the game reaches this service under, for the ghost and
  // avatar addresses in answers; empty: the scheme, host and port it
  // listens on.
  std::string publicUrl;
  // The start of invitation links, ending in "/" (+ "i/" + code); empty:
  // the public address + "/", under which the service serves their page.
  std::string linkBase;
  // Rate limits, ride checks, ghost size and leaderboard shape.
  RideOptions rides;
  // The service's own OpenID provider (issuer, signing key file, clients)
  // and the audience of the tokens "/auth" takes.
  SignInOptions signIn;
  // Other OpenID providers whose ID tokens "/auth" takes, each with the
  // audience its tokens must carry, and the CA file to check them with.
  TrustedIssuersOptions trusted;
  // One line per request and service messages; default: standard error.
  std::function<void(const std::string&)> log;
};

class Service {
 public:
  explicit Service(ServiceOptions options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Opens (and migrates) the database, reads the catalog and the operator
  // file, binds and starts serving on a thread of its own. False with a
  // reason in *error on failure.
  bool Start(std::string* error);
  // The bound port, once started.
  int Port() const;
  // Re-reads the operator file; on a fault the previous one stays in force.
  bool ReloadOperatorConfig(std::string* error);
  // Operator commands on the running service (ranks change at once).
  std::optional<nlohmann::ordered_json> ExportPlayer(const std::string& uuid);
  bool DeletePlayer(const std::string& uuid);
  // Reloads the ranks from the database.
  bool ReloadRanks(std::string* error);
  // Stops accepting, finishes the requests in progress, closes the database.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A plain-HTTP service may listen only here.
bool IsLoopbackHost(const std::string& host);

}  // namespace cragway::server
