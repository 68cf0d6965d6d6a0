// PostgreSQL engine through libpq: statements prepared once per connection,
// parameters sent with their types.
#include <libpq-fe.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "server/Database.h"

namespace cragway::server {
namespace {

constexpr Oid kInt8 = 20, kFloat8 = 701, kText = 25;

// One libpq session with the statements prepared on it. Script sends plain text without
// parameters; Query and Execute go through Run, which hands them a PGresult they must clear. A
// failure in any of the three ends up in Check, which throws DatabaseError.
class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
      // libpq hands back a connection object even when connecting fails, and the destructor does
      // not run when a constructor throws, so it is freed here; PQfinish accepts null.
      PQfinish(conn_);
      conn_ = nullptr;
      throw DatabaseError("cannot connect to PostgreSQL: " + Trim(msg));
    }
    Script("SET client_min_messages TO warning");
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }

  void Script(std::string_view sql) override {
    std::string text(sql);
    Check(PQexec(conn_, text.c_str()), nullptr);
  }

  SqlRows Query(const std::string& sql, const SqlParams& params) override {
    PGresult* r = Run(sql, params);
    SqlRows rows;
    int n = PQntuples(r), m = PQnfields(r);
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
      std::vector<std::optional<std::string>> cols;
      cols.reserve(m);
      for (int j = 0; j < m; ++j) {
        // SQL NULL becomes an empty optional, which keeps it apart from an empty string.
        if (PQgetisnull(r, i, j)) {
          cols.emplace_back();
        } else {
          cols.emplace_back(std::string(PQgetvalue(r, i, j), PQgetlength(r, i, j)));
        }
      }
      rows.emplace_back(std::move(cols));
    }
    PQclear(r);
    return rows;
  }

  int64_t Execute(const std::string& sql, const SqlParams& params) override {
    PGresult* r = Run(sql, params);
    const char* n = PQcmdTuples(r);
    // PQcmdTuples gives an empty string for commands that report no row count, such as CREATE
    // TABLE; those count as 0.
    int64_t count = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
    PQclear(r);
    return count;
  }

  void Begin() override { Script("BEGIN"); }

 private:
  static std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  PGresult* Run(const std::string& sql, const SqlParams& params) {
    // Sized once and not grown, because `values` points into these strings until PQexecPrepared
    // has returned.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<Oid> types(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const SqlValue& v = params[i];
      if (std::holds_alternative<std::nullptr_t>(v)) {
        values[i] = nullptr;
        types[i] = 0;  // the server takes the column's type
        continue;
      }
      if (auto* n = std::get_if<int64_t>(&v)) {
        texts[i] = std::to_string(*n);
        types[i] = kInt8;
      } else if (auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // Seventeen significant digits bring back the same double: 0.1 is sent as
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        texts[i] = buf;
        types[i] = kFloat8;
      } else {
        texts[i] = std::get<std::string>(v);
        types[i] = kText;
      }
      values[i] = texts[i].c_str();
    }
    // Prepared per connection under a short generated name; the type list is
    // part of the key because a null parameter is sent without a type.
    std::string key = sql;
    for (Oid t : types) key += static_cast<char>('a' + (t % 26));
    auto it = prepared_.find(key);
    // The first statement on a session is named s0, the next s1. Check throws before the emplace
    // when preparing fails, so a bad statement leaves no entry behind.
    if (it == prepared_.end()) {
      std::string name = "s" + std::to_string(prepared_.size());
      Check(PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()), nullptr);
      it = prepared_.emplace(key, name).first;
    }
    PGresult* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0);
    return Check(r, r);
  }

  // Throws on failure; returns `keep` (cleared otherwise).
  PGresult* Check(PGresult* r, PGresult* keep) {
    ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      // The message is copied before PQclear, since its text lives inside the result. With no
      // result at all, the reason is on the connection.
      std::string msg = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                                                                            : PQresultErrorMessage(r)
                          : PQerrorMessage(conn_);
      PQclear(r);
      // A reset opens a new session that knows none of the old prepared statements, so the map is
      // emptied with it. The failed statement is not repeated; the caller still gets the
      // exception.
      if (PQstatus(conn_) == CONNECTION_BAD) PQreset(conn_), prepared_.clear();
      throw DatabaseError("PostgreSQL: " + Trim(msg));
    }
    if (!keep) PQclear(r);
    return keep;
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string> prepared_;
};

// Holds its own connection with a LISTEN on one channel. The constructor connects on the caller's
// thread and throws if that fails; after Start the background thread alone uses conn_ until the
// destructor has joined it.
class PostgresListener final : public ChangeListener {
 public:
  PostgresListener(std::string url, std::string channel) : url_(std::move(url)), channel_(std::move(channel)) {
    // LISTEN takes no parameters, so the name is spliced into the statement; lower-case letters
    // and underscores need no quoting.
    for (char c : channel_)
      if (!((c >= 'a' && c <= 'z') || c == '_')) throw DatabaseError("not a plain channel name: " + channel_);
    std::string why;
    conn_ = Connect(&why);
    if (!conn_) throw DatabaseError("cannot listen for changes: " + why);
  }
  ~PostgresListener() override {
    stop_ = true;
    // The thread must be gone before PQfinish, as it may still be reading from conn_ or replacing
    // it.
    if (thread_.joinable()) thread_.join();
    PQfinish(conn_);
  }

  void Start(std::function<void(const std::string&)> onChange, std::function<void()> onGap) override {
    if (thread_.joinable()) return;
    onChange_ = std::move(onChange);
    onGap_ = std::move(onGap);
    thread_ = std::thread([this] { Run(); });
  }

 private:
  PGconn* Connect(std::string* why) {
    PGconn* c = PQconnectdb(url_.c_str());
    if (!c || PQstatus(c) != CONNECTION_OK) {
      if (why) *why = c ? PQerrorMessage(c) : "out of memory";
      PQfinish(c);
      return nullptr;
    }
    PGresult* r = PQexec(c, ("LISTEN " + channel_).c_str());
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && why) *why = PQerrorMessage(c);
    PQclear(r);
    if (!ok) {
      PQfinish(c);
      return nullptr;
    }
    return c;
  }

  void Run() {
    while (!stop_) {
      if (!conn_) {
        conn_ = Connect(nullptr);
        if (!conn_) {
          Pause(std::chrono::seconds(1));
          continue;
        }
        // Notifications sent while disconnected are lost, so the owner is told to catch up. LISTEN
        // is already active by now, so changes made during onGap_ wait on the connection.
        Call([&] { onGap_(); });
      }
      // Waits a short while at a time, so that stopping is prompt.
      pollfd fd{PQsocket(conn_), POLLIN, 0};
      // A timeout (poll returns 0) is no error. A failed read or a bad status drops the
      // connection, and the next turn of the loop reconnects.
      if (fd.fd < 0 || (::poll(&fd, 1, 200) > 0 && !PQconsumeInput(conn_)) || PQstatus(conn_) != CONNECTION_OK) {
        PQfinish(conn_);
        conn_ = nullptr;
        continue;
      }
      while (PGnotify* n = PQnotifies(conn_)) {
        std::string payload = n->extra ? n->extra : "";
        PQfreemem(n);
        Call([&] { onChange_(payload); });
      }
    }
  }

  // An exception that left the thread function would end the process, so those from the callbacks
  // stop here.
  template <class F>
  static void Call(F&& f) {
    try {
      f();
    } catch (...) {
      // A failed refresh is mended by the next change or the next gap.
    }
  }

  void Pause(std::chrono::milliseconds total) {
    for (auto waited = std::chrono::milliseconds(0); waited < total && !stop_; waited += std::chrono::milliseconds(50))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::string url_, channel_;
  PGconn* conn_ = nullptr;
  std::atomic<bool> stop_{false};
  std::function<void(const std::string&)> onChange_;
  std::function<void()> onGap_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& url) { return std::make_unique<PostgresConnection>(url); }

std::unique_ptr<ChangeListener> ListenPostgres(const std::string& url, const std::string& channel) {
  return std::make_unique<PostgresListener>(url, channel);
}

}  // namespace cragway::server
