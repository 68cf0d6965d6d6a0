/*
 * Runs the game's HTTP service: Start loads the catalog, opens the storage, builds the api and
 * sign-in parts, registers the routes and serves them from a background thread until Stop. A
 * request first meets Guard, which judges path, method and headers before the body is read and
 * answers bad ones itself. What passes goes through a route, for most calls to the Api, whose
 * reply is sent as JSON or file bytes; LogRequest then writes a line. The parts of Impl use one
 * another, so Stop and a failed Start take down users before what they use.
 */
#include "server/Service.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <regex>
#include <thread>

#include <httplib.h>

#include "server/Api.h"
#include "server/Invitations.h"
#include "server/SignInPages.h"
#include "server/SignInStore.h"
#include "server/WorkerPool.h"

#ifndef CRAGWAY_SOURCE_ASSETS
#define CRAGWAY_SOURCE_ASSETS "assets"
#endif

namespace cragway::server {

using json = nlohmann::ordered_json;

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

namespace {

constexpr const char* kApiPrefix = "/api/simple/";

// Time of the request this worker thread is answering, for the log line.
thread_local std::chrono::steady_clock::time_point t_requestStart;
// True from the pre-routing handler until LogRequest has used the start time, so a request that
// never reached that handler is logged with - instead of an older request's time.
thread_local bool t_timed = false;

void SetJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Bytes that are not valid UTF-8 are replaced; dump would otherwise throw on them.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// An answer sent before the body was read. The unread body must not be taken
// for the next request, so the connection closes once the answer is out:
// the body is written through a provider that then reports failure, which
// is this HTTP library's one way of ending a kept-alive connection from a
// handler.
void RefuseAndClose(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_header("Connection", "close");
  auto text = std::make_shared<std::string>(json{{"error", message}}.dump());
  res.set_content_provider(text->size(), "application/json",
                           [text](size_t offset, size_t length, httplib::DataSink& sink) {
                             sink.write(text->data() + offset, length);
                             return false;
                           });
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char may hold, hence the inner
  // cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsJsonContentType(const std::string& value) {
  // Parameters after the semicolon are dropped, so "Application/JSON ; charset=utf-8" passes.
  std::string type = Lower(value.substr(0, value.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type == "application/json";
}

// The call a path names: an endpoint of the Api, or "ghost" and "avatar"
// for the files served with GET. Paths with arguments are matched by shape.
const std::regex& RideGhostPath() {
  // Built on the first call and kept, like the two patterns below. Start writes the same patterns
  // out again for its routes; they have to agree, or Guard would let through paths that no route
  // serves.
  static const std::regex r(R"(/api/simple/ride/([0-9A-Fa-f-]{36})/ghost)");
  return r;
}
const std::regex& LeaderboardPath() {
  static const std::regex r(R"(/api/simple/leaderboards/([A-Za-z0-9_]{1,64})/([a-z]{1,16}))");
  return r;
}
const std::regex& AvatarPath() {
  static const std::regex r(R"(/api/simple/avatar/([0-9]{1,18})\.png)");
  return r;
}

// Gives an empty string for a path that names no API call; Guard answers that with 404 and
// LogRequest writes -. The ghost path means a download with GET and an upload with any other
// method.
std::string EndpointOf(const std::string& path, const std::string& method = "POST") {
  if (path.rfind(kApiPrefix, 0) != 0 || path.size() > 200) return {};
  if (std::regex_match(path, RideGhostPath())) return method == "GET" ? "ghost" : "ride_ghost";
  if (std::regex_match(path, LeaderboardPath())) return "leaderboards";
  if (std::regex_match(path, AvatarPath())) return "avatar";
  std::string name = path.substr(std::char_traits<char>::length(kApiPrefix));
  // These two take arguments in the path, so their bare names are not calls, although the general
  // POST route would match them.
  if (name == "ride_ghost" || name == "leaderboards") return {};
  return Api::IsEndpoint(name) ? name : std::string();
}

bool IsGet(const std::string& endpoint) { return endpoint == "ghost" || endpoint == "avatar"; }

bool IsBinaryContentType(const std::string& value) {
  std::string type = value.substr(0, value.find(';'));
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type == "application/binary" || type == "application/octet-stream";
}

// The HTTP library listens with a backlog of 5, so a burst of new
// connections (64 clients at once) would be dropped and retried by the
// clients' kernels; once bound, the backlog is raised on the same socket.
template <class Base>
class Listener final : public Base {
 public:
  using Base::Base;
  bool RaiseBacklog() { return ::listen(this->svr_sock_, SOMAXCONN) == 0; }
};

std::optional<std::string> Header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

}  // namespace

struct Service::Impl {
  ServiceOptions o;
  std::function<void(const std::string&)> log;
  std::unique_ptr<Storage> storage;
  Catalog catalog;
  std::mutex configMutex;
  std::shared_ptr<const OperatorConfig> config = std::make_shared<OperatorConfig>();
  std::unique_ptr<Api> api;
  // PostgreSQL: the other service processes' rank changes. Declared after
  // the api its thread calls, so that it stops first.
  std::unique_ptr<ChangeListener> rankListener;
  std::unique_ptr<SignInStore> signInStore;
  std::unique_ptr<OpenIdProvider> signIn;
  std::unique_ptr<TrustedIssuers> trusted;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  int port = 0;
  bool running = false;

  // Hands out a shared snapshot: a request that holds it goes on with the old settings while a
  // reload swaps in new ones.
  std::shared_ptr<const OperatorConfig> Config() {
    std::lock_guard lock(configMutex);
    return config;
  }

  // Checks what can be judged from the request line and headers alone.
  // Returns true when the request was answered (and refused).
  bool Guard(const httplib::Request& req, httplib::Response& res) {
    if (SignInPages::Owns(req.path)) return SignInPages::Guard(req, res);
    // The health check and the invitation links' pages are plain GETs.
    const bool health = req.path == "/health" || IsInvitationPagePath(req.path);
    const std::string endpoint = EndpointOf(req.path, req.method);
    const bool hasBody = req.has_header("Transfer-Encoding") ||
                         (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
    auto refuse = [&](int status, const std::string& message) {
      if (hasBody) {
        RefuseAndClose(res, status, message);
      } else {
        SetJson(res, status, json{{"error", message}});
      }
      return true;
    };
    if (!health && endpoint.empty()) return refuse(404, "no such call");
    if (health && req.method != "GET" && req.method != "HEAD") return refuse(405, "use GET");
    if (health) return false;
    if (IsGet(endpoint)) {
      if (req.method != "GET" && req.method != "HEAD") return refuse(405, "use GET");
      if (hasBody) return refuse(400, "a GET has no body");
      return false;
    }
    if (req.method != "POST") return refuse(405, "use POST");
    // This HTTP library applies its size limit only to bodies with a length,
    // so bodies in chunks are not read at all.
    if (req.has_header("Transfer-Encoding")) return refuse(411, "send the body with a Content-Length");
    if (!req.has_header("Content-Length")) return refuse(411, "a Content-Length is required");
    const std::string length = req.get_header_value("Content-Length");
    // At most 18 digits keeps std::stoull below from overflowing: the largest value,
    // 999999999999999999, fits easily in 64 bits. The digit check also rules out signs and spaces.
    if (length.empty() || length.size() > 18 || length.find_first_not_of("0123456789") != std::string::npos)
      return refuse(400, "malformed Content-Length");
    // Ghost uploads have their own size limit and a binary type; the other calls that get this far
    // send JSON of up to maxBody bytes.
    if (endpoint == "ride_ghost") {
      if (std::stoull(length) > o.rides.maxGhost) return refuse(413, "the ghost is too large");
      if (!IsBinaryContentType(req.get_header_value("Content-Type")))
        return refuse(415, "the ghost must be application/binary");
      return false;
    }
    if (std::stoull(length) > o.maxBody) return refuse(413, "body too large");
    if (!IsJsonContentType(req.get_header_value("Content-Type")))
      return refuse(415, "the body must be application/json");
    return false;
  }

  void LogRequest(const httplib::Request& req, const httplib::Response& res) {
    // A method is logged as sent if it is at most 8 capital letters; anything else becomes -,
    // which keeps line breaks and the like out of the log.
    std::string method = req.method.size() <= 8 && req.method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                                                        std::string::npos
                             ? req.method
                             : "-";
    // Known paths only: an unknown one may carry anything.
    // Paths with arguments are logged by their shape (a ride's or player's
    // identifier is not logged).
    std::string endpoint = EndpointOf(req.path, req.method);
    std::string path = req.path == "/health" || SignInPages::Owns(req.path) ? req.path
                       : IsInvitationPagePath(req.path) ? "/i/*"
                       : endpoint.empty()   ? "-"
                       : endpoint == "ride_ghost" || endpoint == "ghost" ? "/api/simple/ride/*/ghost"
                       : endpoint == "avatar"       ? "/api/simple/avatar/*.png"
                       : endpoint == "leaderboards" ? "/api/simple/leaderboards/*/*"
                                                    : req.path;
    char ms[32] = "-";
    if (t_timed) {
      double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart).count();
      std::snprintf(ms, sizeof ms, "%.2f", elapsed);
      t_timed = false;
    }
    log(method + " " + path + " " + std::to_string(res.status) + " " + ms + " ms");
  }
};

Service::Service(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->o = std::move(options);
  impl_->log = impl_->o.log;
  if (!impl_->log) {
    // Requests are logged from several worker threads, so the default logger takes a lock to keep
    // lines whole.
    impl_->log = [](const std::string& line) {
      static std::mutex m;
      std::lock_guard lock(m);
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    };
  }
}

Service::~Service() { Stop(); }

int Service::Port() const { return impl_->port; }

bool Service::ReloadOperatorConfig(std::string* error) {
  Impl& m = *impl_;
  if (m.o.operatorConfig.empty()) return true;
  try {
    // The file is loaded before the lock is taken, so requests are held up only for the pointer
    // swap. If loading throws, the settings in use stay.
    auto fresh = std::make_shared<const OperatorConfig>(OperatorConfig::Load(m.o.operatorConfig, m.catalog));
    std::lock_guard lock(m.configMutex);
    m.config = std::move(fresh);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool Service::Start(std::string* error) {
  Impl& m = *impl_;
  // Undoes a half-finished start. Users go before what they use: the listener's thread and the
  // routes call the api, and the sign-in parts work on the storage's database. Afterwards Start
  // may be called again.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    m.http.reset();
    m.rankListener.reset();
    m.api.reset();
    m.signIn.reset();
    m.signInStore.reset();
    m.storage.reset();
    return false;
  };
  if (m.running) return true;
  // Either option alone counts as asking for TLS, so a forgotten key is an error and not a fall
  // back to plain HTTP.
  const bool tls = !m.o.tlsCert.empty() || !m.o.tlsKey.empty();
  if (tls && (m.o.tlsCert.empty() || m.o.tlsKey.empty())) return fail("TLS needs both a certificate and a key");
  if (!tls && !IsLoopbackHost(m.o.host))
    return fail("plain HTTP is served only on a loopback address; give --tls-cert and --tls-key");
  try {
    m.catalog = Catalog::Load(m.o.assetsDir.empty() ? CRAGWAY_SOURCE_ASSETS : m.o.assetsDir);
    m.storage = OpenStorage(m.o.database, m.o.databaseConnections);
    // Listening before the ranks are loaded: a change made meanwhile by
    // another process is applied after the load.
    m.rankListener = m.storage->ListenForRankChanges();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::string why;
  if (!ReloadOperatorConfig(&why)) return fail(why);
  // The api asks for the settings through a callback rather than being given them once, so a later
  // ReloadOperatorConfig reaches it.
  m.api = std::make_unique<Api>(
      *m.storage, m.catalog, [&m] { return m.Config(); }, [] { return static_cast<int64_t>(std::time(nullptr)); },
      m.log, m.o.rides);
  try {
    if (!m.storage->database()) throw std::runtime_error("this storage keeps no sign-in tables");
    m.signInStore = std::make_unique<SignInStore>(*m.storage->database());
    m.signIn = std::make_unique<OpenIdProvider>(*m.signInStore, m.o.signIn);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // Neither Stop nor `fail` resets this, so a new Start uses the same object. It stays null when
  // no issuers are configured, and SetSignIn then gets a null pointer.
  if (!m.o.trusted.issuers.empty() && !m.trusted) m.trusted = std::make_unique<TrustedIssuers>(m.o.trusted);
  m.api->SetSignIn(m.signIn.get(), m.signInStore.get(), m.trusted.get());
  // The feed's thread starts here, once the api exists. After a break in the connection it cannot
  // know what it missed, so the ranks are reloaded whole.
  if (m.rankListener) {
    const Api* api = m.api.get();
    m.rankListener->Start([api](const std::string& payload) { api->ApplyRankChange(payload); },
                          [api] { api->ReloadRanks(); });
  }

  if (tls) {
    auto server = std::make_unique<Listener<httplib::SSLServer>>(m.o.tlsCert.c_str(), m.o.tlsKey.c_str());
    if (!server->is_valid()) return fail("cannot load the TLS certificate or key");
    m.http = std::move(server);
  } else {
    m.http = std::make_unique<Listener<httplib::Server>>();
  }
  httplib::Server& http = *m.http;
  const size_t workers = static_cast<size_t>(m.o.maxWorkers);
  // The library calls this when its accept loop starts and takes ownership of the pool.
  http.new_task_queue = [workers] { return new WorkerPool(workers); };
  http.set_read_timeout(m.o.readTimeoutSeconds, 0);
  http.set_write_timeout(m.o.writeTimeoutSeconds, 0);
  http.set_keep_alive_timeout(m.o.keepAliveSeconds);
  http.set_keep_alive_max_count(1000);
  http.set_payload_max_length(m.o.maxBody);
  http.set_tcp_nodelay(true);

  // Runs for clients that ask before sending a body. Guard's verdict is turned into 417 (do not
  // send it) or 100 (go on); the refusal written to `scratch` is dropped.
  http.set_expect_100_continue_handler([&m](const httplib::Request& req, httplib::Response&) {
    httplib::Response scratch;
    return m.Guard(req, scratch) ? 417 : 100;
  });
  // Handled ends the request with Guard's answer; Unhandled lets the library read the body and
  // pick a route.
  http.set_pre_routing_handler([&m](const httplib::Request& req, httplib::Response& res) {
    t_requestStart = std::chrono::steady_clock::now();
    t_timed = true;
    return m.Guard(req, res) ? httplib::Server::HandlerResponse::Handled
                             : httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_logger([&m](const httplib::Request& req, const httplib::Response& res) { m.LogRequest(req, res); });
  // A RefuseAndClose answer shows an empty body here, because its text sits in the provider; the
  // Connection header is what tells it apart.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Our own refusals carry a body already (or close with one of their own).
    if (res.body.empty() && !res.has_header("Connection")) {
      SetJson(res, res.status, json{{"error", "HTTP status " + std::to_string(res.status)}});
    }
  });
  http.set_exception_handler([&m](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      m.log(std::string("request failed: ") + e.what());
    } catch (...) {
      m.log("request failed");
    }
    SetJson(res, 500, json{{"error", "internal error"}});
  });

  http.Get("/health", [&m](const httplib::Request&, httplib::Response& res) {
    bool ok = m.storage->Healthy();
    SetJson(res, ok ? 200 : 503,
            json{{"status", ok ? "ok" : "database unavailable"}, {"schema", m.storage->SchemaVersion()}});
  });
  RegisterInvitationPage(http, [&m](const std::string& code) { return m.api->InviterNick(code); }, m.log);
  // Shared by the three POST routes below, which each hold a copy. The endpoint name comes from
  // the route, missing headers stay empty optionals, and a 429 reply tells the client how long to
  // wait.
  auto serve = [&m](const httplib::Request& req, httplib::Response& res, std::string endpoint,
                    std::vector<std::string> args) {
    ApiRequest a;
    a.endpoint = std::move(endpoint);
    a.args = std::move(args);
    a.address = req.remote_addr;
    a.headers = {Header(req, "CW-Profile-UUID"), Header(req, "CW-Device-UUID"), Header(req, "CW-Version"),
                 Header(req, "CW-Platform")};
    a.body = req.body;
    ApiReply reply = m.api->Handle(a);
    if (reply.status == 429) res.set_header("Retry-After", std::to_string(reply.retryAfter));
    SetJson(res, reply.status, reply.body);
  };
  http.Post(R"(/api/simple/ride/([0-9A-Fa-f-]{36})/ghost)", [serve](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, "ride_ghost", {req.matches[1]});
  });
  http.Post(R"(/api/simple/leaderboards/([A-Za-z0-9_]{1,64})/([a-z]{1,16}))",
            [serve](const httplib::Request& req, httplib::Response& res) {
              serve(req, res, "leaderboards", {req.matches[1], req.matches[2]});
            });
  // Matches a single name without arguments. One that is not an endpoint does not get here, since
  // Guard has already answered it with 404.
  http.Post(R"(/api/simple/([a-z_]+))", [serve](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, req.matches[1], {});
  });
  // Ghosts and avatars are plain downloads (the game's picture loader sends
  // no service headers).
  http.Get(R"(/api/simple/ride/([0-9A-Fa-f-]{36})/ghost)", [&m](const httplib::Request& req, httplib::Response& res) {
    try {
      if (auto ghost = m.api->Ghost(req.matches[1])) {
        res.status = 200;
        res.set_content(reinterpret_cast<const char*>(ghost->data()), ghost->size(), "application/octet-stream");
      } else {
        SetJson(res, 404, json{{"error", "no such ghost"}});
      }
    } catch (const std::exception& e) {
      m.log(std::string("request failed: ") + e.what());
      SetJson(res, 500, json{{"error", "internal error"}});
    }
  });
  http.Get(R"(/api/simple/avatar/([0-9]{1,18})\.png)", [&m](const httplib::Request& req, httplib::Response& res) {
    try {
      // The pattern allows at most 18 digits, so std::stoll cannot overflow.
      if (auto png = m.api->Avatar(std::stoll(req.matches[1]))) {
        res.status = 200;
        res.set_header("Cache-Control", "max-age=86400");
        res.set_content(reinterpret_cast<const char*>(png->data()), png->size(), "image/png");
      } else {
        SetJson(res, 404, json{{"error", "no such player"}});
      }
    } catch (const std::exception& e) {
      m.log(std::string("request failed: ") + e.what());
      SetJson(res, 500, json{{"error", "internal error"}});
    }
  });

  SignInPages::Register(http, *m.signIn, m.log);

  int port = m.o.port;
  // Port 0 lets the system choose a free port, and the chosen number is returned. Binding comes
  // before the public address is set, because the default address contains that port.
  if (port == 0) {
    port = http.bind_to_any_port(m.o.host);
    if (port < 0) return fail("cannot listen on " + m.o.host);
  } else if (!http.bind_to_port(m.o.host, port)) {
    return fail("cannot listen on " + m.o.host + ":" + std::to_string(port));
  }
  // The casts match the types created above for the same `tls` value. If raising fails, that is
  // logged and the service goes on with the library's backlog.
  const bool raised = tls ? static_cast<Listener<httplib::SSLServer>&>(http).RaiseBacklog()
                          : static_cast<Listener<httplib::Server>&>(http).RaiseBacklog();
  if (!raised) m.log("could not raise the listen backlog");
  m.port = port;
  if (!m.o.publicUrl.empty()) {
    std::string url = m.o.publicUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    m.api->SetPublicUrl(url);
    m.signIn->SetPublicUrl(url);
  } else {
    // An IPv6 address needs brackets in a URL: host ::1 with port 8080 becomes [::1]:8080.
    const std::string host = m.o.host.find(':') != std::string::npos ? "[" + m.o.host + "]" : m.o.host;
    const std::string url = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port);
    m.api->SetPublicUrl(url);
    m.signIn->SetPublicUrl(url);
  }
  // The link base ends in a slash in either branch. The fallback reads publicUrl(), so it has to
  // come after SetPublicUrl.
  if (!m.o.linkBase.empty()) {
    std::string base = m.o.linkBase;
    if (base.back() != '/') base += '/';
    m.api->SetLinkBase(base);
  } else {
    m.api->SetLinkBase(m.api->publicUrl() + "/");
  }
  m.running = true;
  // Shared with the thread by value. It is set when the accept loop returns, so the wait below
  // also ends when listening fails at once.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // Holds a reference to *m.http, so m.http may be reset only after this thread is joined.
  m.thread = std::thread([&http, ended] {
    http.listen_after_bind();
    *ended = true;
  });
  // The library's stop() does nothing until its accept loop runs, so a Stop
  // right after Start would leave the loop running forever: wait for it.
  while (!http.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (*ended) {
    m.thread.join();
    m.running = false;
    return fail("the listening socket failed");
  }
  return true;
}

std::optional<nlohmann::ordered_json> Service::ExportPlayer(const std::string& uuid) {
  if (!impl_->api) return std::nullopt;
  return impl_->api->ExportPlayer(uuid);
}

bool Service::DeletePlayer(const std::string& uuid) { return impl_->api && impl_->api->DeletePlayer(uuid); }

// Without an api, before Start or after Stop, this returns false and leaves `error` untouched.
bool Service::ReloadRanks(std::string* error) {
  if (!impl_->api) return false;
  try {
    impl_->api->ReloadRanks();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

// The accept loop is stopped and its thread joined first, since the routes use the api and the
// storage. The listener goes next, because its thread calls the api. signIn is built on
// signInStore, and that on the storage's database, which sets the rest of the order.
void Service::Stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  m.http->stop();
  if (m.thread.joinable()) m.thread.join();
  m.running = false;
  m.http.reset();
  m.rankListener.reset();
  m.api.reset();
  m.signIn.reset();
  m.signInStore.reset();
  m.storage.reset();
}

}  // namespace cragway::server
