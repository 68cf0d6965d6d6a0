/*
 * Supplies what the server tests run against: temporary directories, random identities, a
 * throwaway certificate authority, a private PostgreSQL cluster and a service running inside the
 * test process. The cluster is started on the first request for a database, shared by later
 * requests and removed at exit. A running service owns a directory with its certificates and, by
 * default, its SQLite file, and the clients it hands out are already set up to reach it.
 */
#include "tests/server/ServerTestSupport.h"

#include <libpq-fe.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <httplib.h>

#include "engine/nrbf/Guid.h"

namespace cragway::server::test {

std::string Fixture(const std::string& name) { return std::string(CRAGWAY_SERVER_FIXTURES) + "/" + name; }

std::string MakeTempDir(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards. An
  // empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/cragway-" + name + ".XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string NewGuidText() {
  engine::nrbf::Guid g;
  RAND_bytes(g.bytes.data(), static_cast<int>(g.bytes.size()));
  // Fixes the upper half of byte 6 to 4 and the top two bits of byte 8 to binary 10; 0xff becomes
  // 0x4f and 0xbf. The other bits stay random.
  g.bytes[6] = static_cast<uint8_t>((g.bytes[6] & 0x0f) | 0x40);
  g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3f) | 0x80);
  return g.ToString();
}

Identity NewIdentity() { return Identity{NewGuidText(), NewGuidText()}; }

// --- test CA ---------------------------------------------------------------

namespace {

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context names issuer and subject because some values are computed from them: "hash" is
  // derived from the public key of cert, which must therefore be set already.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("bad certificate extension");
  // X509_add_ext stores a copy, so the local extension is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Builds and signs one certificate, which the caller must free. A null issuer makes it
// self-signed: its own name is used as issuer and its own key should be the signer.
X509* MakeCert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* cn, bool ca, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting an hour in the past tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* authority = issuer ? issuer : cert;
  AddExtension(cert, authority, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExtension(cert, authority, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  AddExtension(cert, authority, NID_subject_key_identifier, "hash");
  if (!ca) {
    AddExtension(cert, authority, NID_ext_key_usage, "serverAuth");
    AddExtension(cert, authority, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signing comes last because the signature covers all fields and extensions set above.
  if (!X509_sign(cert, signer, EVP_sha256())) throw std::runtime_error("signing failed");
  return cert;
}

// Writes the certificate if one is given, otherwise the private key, unencrypted because no cipher
// is passed.
void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + path);
  bool ok = cert ? PEM_write_X509(f, cert) : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TestCa TestCa::Create(const std::string& dir) {
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* serverKey = EVP_EC_gen("P-256");
  if (!caKey || !serverKey) throw std::runtime_error("key generation failed");
  // The CA signs itself and then the server certificate; clients need ca.pem alone to check the
  // server.
  X509* ca = MakeCert(caKey, caKey, nullptr, "Cragway test CA", true, 1);
  X509* server = MakeCert(serverKey, caKey, ca, "127.0.0.1", false, 2);
  TestCa out{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  WritePem(out.caCert, ca, nullptr);
  WritePem(out.serverCert, server, nullptr);
  WritePem(out.serverKey, nullptr, serverKey);
  X509_free(ca);
  X509_free(server);
  EVP_PKEY_free(caKey);
  EVP_PKEY_free(serverKey);
  return out;
}

// --- PostgreSQL cluster ----------------------------------------------------

namespace {

// The one PostgreSQL cluster of this test process. A non-empty dir marks it as usable, and
// NewDatabase holds the mutex while it reads or changes the state.
struct Cluster {
  std::mutex mutex;
  // Set before the first start, so a failure is not retried and later callers get the same reason.
  bool tried = false;
  std::string why, dir, asUser;
  int databases = 0;

  std::string Bin(const char* tool) {
    for (const char* d : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"}) {
      std::string p = std::string(d) + "/" + tool;
      if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
  }

  // Runs a shell command, as asUser if set, and returns the status from std::system. The output
  // goes to setup.log, so dir must be set first.
  int Run(const std::string& command) {
    std::string full = asUser.empty() ? command : "runuser -u " + asUser + " -- " + command;
    return std::system((full + " >>" + dir + "/setup.log 2>&1").c_str());
  }

  // libpq takes a host beginning with a slash as the directory of a Unix socket; the port is then
  // just part of the socket's file name.
  std::string Maintenance() { return "postgresql:///postgres?host=" + dir + "&port=5432&user=postgres"; }

  bool Start() {
    const std::string initdb = Bin("initdb"), pgctl = Bin("pg_ctl");
    if (initdb.empty() || pgctl.empty()) {
      why = "initdb and pg_ctl not found (package postgresql)";
      return false;
    }
    dir = MakeTempDir("pg");
    // PostgreSQL refuses to run as root; the tests then hand the cluster to
    // the package's unprivileged system user.
    if (geteuid() == 0) {
      passwd* pw = getpwnam("postgres");
      if (!pw) {
        why = "running as root and there is no postgres user";
        return false;
      }
      // mkdtemp gives access to the owner alone, so postgres could not use the directory without
      // this change.
      if (chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
        why = "cannot hand the cluster directory to postgres";
        return false;
      }
      asUser = "postgres";
    }
    if (Run(initdb + " -D " + dir + "/data -A trust -U postgres --no-sync -E UTF8") != 0) {
      why = "initdb failed (see " + dir + "/setup.log)";
      return false;
    }
    // With no TCP address and the socket in its own directory, the cluster does not clash with
    // another server on port 5432. Turning fsync off trades crash safety for speed, which suits
    // throwaway data.
    std::string options = "-k " + dir + " -c listen_addresses='' -p 5432 -c fsync=off -c max_connections=200";
    // -w makes pg_ctl wait, up to 60 seconds, until the server accepts connections.
    if (Run(pgctl + " -D " + dir + "/data -o \"" + options + "\" -l " + dir + "/server.log -w -t 60 start") != 0) {
      why = "pg_ctl start failed (see " + dir + "/server.log)";
      return false;
    }
    // Registered after the static Cluster was constructed, so at exit the handler runs before that
    // object is destroyed.
    std::atexit([] { Stop(); });
    return true;
  }

  static void Stop();
};

Cluster& TheCluster() {
  static Cluster c;
  return c;
}

void Cluster::Stop() {
  Cluster& c = TheCluster();
  if (c.dir.empty()) return;
  // Immediate mode skips the orderly shutdown, as the data is deleted next.
  c.Run(c.Bin("pg_ctl") + " -D " + c.dir + "/data -m immediate -w stop");
  std::error_code ec;
  std::filesystem::remove_all(c.dir, ec);
  c.dir.clear();
}

}  // namespace

// Creates an empty database and returns its connection string. On failure it returns nullopt and
// writes the reason through why, which must not be null.
std::optional<std::string> PgCluster::NewDatabase(std::string* why) {
  Cluster& c = TheCluster();
  std::lock_guard lock(c.mutex);
  if (!c.tried) {
    c.tried = true;
    // Clearing dir records the failure; the text in why was built earlier and still names the
    // log's path.
    if (!c.Start()) c.dir.clear();
  }
  if (c.dir.empty()) {
    *why = c.why;
    return std::nullopt;
  }
  // Process id and counter keep names distinct: process 4242 gets cragway_test_4242_1, then
  // cragway_test_4242_2.
  std::string name = "cragway_test_" + std::to_string(getpid()) + "_" + std::to_string(++c.databases);
  PGconn* conn = PQconnectdb(c.Maintenance().c_str());
  bool ok = PQstatus(conn) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) *why = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    *why = PQerrorMessage(conn);
  }
  // Needed after a failed connection too, and only once the error text has been copied out.
  PQfinish(conn);
  if (!ok) return std::nullopt;
  return "postgresql:///" + name + "?host=" + c.dir + "&port=5432&user=postgres";
}

// --- running service -------------------------------------------------------

RunningService::RunningService(const std::string& database, bool plain, int maxWorkers,
                               const std::function<void(ServiceOptions&)>& adjust)
    : dir_(MakeTempDir("service")), plain_(plain) {
  database_ = database.empty() ? "sqlite:" + dir_ + "/service.sqlite" : database;
  ca_ = TestCa::Create(dir_);
  ServiceOptions o;
  o.database = database_;
  o.operatorConfig = Fixture("operator.json");
  o.maxWorkers = maxWorkers;
  if (!plain) {
    o.tlsCert = ca_.serverCert;
    o.tlsKey = ca_.serverKey;
  }
  // Request lines are dropped; faults of the service are shown.
  o.log = [](const std::string& line) {
    if (line.rfind("request failed", 0) == 0) std::fprintf(stderr, "service: %s\n", line.c_str());
  };
  // Runs after the defaults are filled in, so a test can override any of them. The adjusted
  // options are kept for Restart.
  if (adjust) adjust(o);
  options_ = o;
  service_ = std::make_unique<Service>(o);
  std::string error;
  if (!service_->Start(&error)) throw std::runtime_error("service did not start: " + error);
}

void RunningService::Restart() {
  // The old service stops before its successor starts on the same database, so data must survive
  // through storage alone.
  service_->Stop();
  service_ = std::make_unique<Service>(options_);
  std::string error;
  if (!service_->Start(&error)) throw std::runtime_error("service did not restart: " + error);
}

// A client of this service: plain or over TLS trusting the test CA.
std::unique_ptr<httplib::ClientImpl> RunningService::Client() {
  std::unique_ptr<httplib::ClientImpl> client;
  // The port is asked for on each call, so a client made after a restart uses the current one.
  if (plain_) {
    client = std::make_unique<httplib::ClientImpl>("127.0.0.1", port());
  } else {
    auto tls = std::make_unique<httplib::SSLClient>("127.0.0.1", port());
    tls->set_ca_cert_path(ca_.caCert.c_str());
    tls->enable_server_certificate_verification(true);
    client = std::move(tls);
  }
  client->set_connection_timeout(5, 0);
  // The limits turn a hanging service into a failed request instead of a stuck test.
  client->set_read_timeout(10, 0);
  return client;
}

Reply RunningService::Get(const std::string& path) {
  std::unique_ptr<httplib::ClientImpl> client = Client();
  auto result = client->Get(path.c_str());
  Reply reply;
  // Without an answer the reply keeps its default values. Otherwise raw preserves the text even
  // when it is not JSON and body ends up discarded.
  if (!result) return reply;
  reply.status = result->status;
  reply.raw = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  reply.body = json::parse(result->body, nullptr, false);
  return reply;
}

RunningService::~RunningService() {
  // The service and the test's own storage handle are closed before the directory holding their
  // files is removed.
  service_->Stop();
  storage_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

Storage& RunningService::storage() {
  // Opened on first use and then kept, giving tests a direct view of the database the service
  // uses.
  if (!storage_) storage_ = OpenStorage(database_, 2);
  return *storage_;
}

Reply RunningService::Call(const std::string& endpoint, const json& body, const Identity& who) {
  return CallRaw(endpoint, body.dump(), "application/json", who);
}

Reply RunningService::CallRaw(const std::string& endpoint, const std::string& body, const std::string& contentType,
                              const Identity& who) {
  httplib::Headers headers;
  // An empty identity field leaves its header out, which lets a test send an incomplete request.
  if (!who.profile.empty()) headers.emplace("CW-Profile-UUID", who.profile);
  if (!who.device.empty()) headers.emplace("CW-Device-UUID", who.device);
  if (!who.version.empty()) headers.emplace("CW-Version", who.version);
  if (!who.platform.empty()) headers.emplace("CW-Platform", who.platform);
  std::unique_ptr<httplib::ClientImpl> client = Client();
  auto result = client->Post(("/api/simple/" + endpoint).c_str(), headers, body, contentType.c_str());
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = json::parse(result->body, nullptr, false);
  reply.retryAfter = result->get_header_value("Retry-After");
  return reply;
}

}  // namespace cragway::server::test
