// SQLite engine: one file in WAL mode, statements prepared once per
// connection and reused.
#include <sqlite3.h>

#include <thread>
#include <unordered_map>

#include "server/Database.h"

namespace cragway::server {
namespace {

// "$12" → "?12": SQLite numbers "$NAME" parameters by first appearance,
// "?NNN" by the number itself, which is what the statements mean.
std::string ToSqlitePlaceholders(const std::string& sql) {
  // Doubled quotes inside a literal flip the flag twice, so it stays right: "a=$2 AND b='$1'"
  // becomes "a=?2 AND b='$1'".
  std::string out;
  out.reserve(sql.size());
  bool quoted = false;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') c = '?';
    out.push_back(c);
  }
  return out;
}

// Opened without SQLite's own mutex, so one connection must not be used by two threads at once.
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still hands back a handle, which holds the message and has to be
      // closed; it is null only when memory ran out.
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DatabaseError("cannot open SQLite database: " + msg);
    }
    // Milliseconds. Set before the first script, so the switch to WAL also waits for a lock held
    // elsewhere.
    sqlite3_busy_timeout(db_, 5000);
    Script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    // Checkpoints are the checkpointer's (below); a file of :memory: has none.
    if (path != ":memory:") Script("PRAGMA wal_autocheckpoint=0;");
  }
  ~SqliteConnection() override {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  void Script(std::string_view sql) override {
    char* err = nullptr;
    // sqlite3_exec wants a terminated string, which a string_view does not promise. It runs
    // several statements in turn but takes no parameters.
    std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw DatabaseError("SQLite: " + msg);
    }
  }

  // Returns each value as text, so an integer 42 arrives as "42"; NULL becomes an empty optional,
  // distinct from an empty string.
  SqlRows Query(const std::string& sql, const SqlParams& params) override {
    sqlite3_stmt* stmt = Prepare(sql, params);
    SqlRows rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail(stmt);
      int n = sqlite3_column_count(stmt);
      std::vector<std::optional<std::string>> cols;
      cols.reserve(n);
      for (int i = 0; i < n; ++i) {
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
          cols.emplace_back();
        } else {
          // Text before bytes: sqlite3_column_text may convert the value, and the length must be
          // that of the converted form.
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          cols.emplace_back(std::string(t, sqlite3_column_bytes(stmt, i)));
        }
      }
      rows.emplace_back(std::move(cols));
    }
    // Ends the read, so the cached statement can be bound again and no longer holds back a
    // checkpoint.
    sqlite3_reset(stmt);
    return rows;
  }

  int64_t Execute(const std::string& sql, const SqlParams& params) override {
    sqlite3_stmt* stmt = Prepare(sql, params);
    int rc;
    // Rows, such as those of a RETURNING clause, are stepped over; the statement has to run to its
    // end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(stmt);
    sqlite3_reset(stmt);
    return sqlite3_changes64(db_);
  }

  // Takes the write lock at once, so waiting happens here and not midway, when a read turns into a
  // write.
  void Begin() override { Script("BEGIN IMMEDIATE"); }

 private:
  sqlite3_stmt* Prepare(const std::string& sql, const SqlParams& params) {
    // A reference to the map's slot: a new text gets a null entry, which sqlite3_prepare_v3 fills
    // in place.
    sqlite3_stmt*& stmt = statements_[sql];
    if (!stmt) {
      std::string text = ToSqlitePlaceholders(sql);
      if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                             nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db_);
        statements_.erase(sql);
        throw DatabaseError("SQLite: " + msg);
      }
    }
    // Bindings survive a reset; without this, a parameter left out now would keep the previous
    // call's value.
    sqlite3_clear_bindings(stmt);
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite counts from 1: params[0] fills ?1.
      int idx = static_cast<int>(i + 1);
      const SqlValue& v = params[i];
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::nullptr_t>(v)) {
        rc = sqlite3_bind_null(stmt, idx);
      } else if (auto* n = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt, idx, *n);
      } else if (auto* d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt, idx, *d);
      } else {
        const auto& s = std::get<std::string>(v);
        // SQLite makes its own copy, since the cached statement outlives the caller's string.
        rc = sqlite3_bind_text64(stmt, idx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
      if (rc != SQLITE_OK) throw DatabaseError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    return stmt;
  }

  [[noreturn]] void Fail(sqlite3_stmt* stmt) {
    // Copied before the reset, as later SQLite calls can replace the message.
    std::string msg = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw DatabaseError("SQLite: " + msg);
  }

  sqlite3* db_ = nullptr;
  // Keyed by the text before placeholder conversion.
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

class SqliteCheckpointer final : public Checkpointer {
 public:
  explicit SqliteCheckpointer(const std::string& path) : connection_(path) {
    thread_ = std::thread([this] {
      // Held except while waiting, so the destructor waits for a running checkpoint to finish.
      std::unique_lock lock(mutex_);
      while (!stop_) {
        stopped_.wait_for(lock, std::chrono::seconds(1));
        if (stop_) break;
        try {
          // Passive: copies what no reader needs, never waits for writers.
          connection_.Script("PRAGMA wal_checkpoint(PASSIVE);");
        } catch (const DatabaseError&) {
        }
      }
    });
  }
  ~SqliteCheckpointer() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
  }

 private:
  SqliteConnection connection_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  // Started in the constructor's body, once the members it uses exist.
  std::thread thread_;
};

std::unique_ptr<Checkpointer> StartCheckpointer(const std::string& path) {
  return std::make_unique<SqliteCheckpointer>(path);
}

std::unique_ptr<Connection> OpenSqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

}  // namespace cragway::server
