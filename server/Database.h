#pragma once

// The one SQL seam of the service: a pool of connections to either engine.
// Statements are written once with $1, $2, ... placeholders; every value
// travels as a bound parameter, never inside the statement text.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cragway::server {

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Dialect { Sqlite, Postgres };

// Background upkeep of an engine, stopped when destroyed.
class Checkpointer {
 public:
  virtual ~Checkpointer() = default;
};

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;
using SqlParams = std::vector<SqlValue>;

// One result row; both engines hand columns over as text (or null).
class SqlRow {
 public:
  explicit SqlRow(std::vector<std::optional<std::string>> columns) : columns_(std::move(columns)) {}
  bool IsNull(size_t i) const { return !columns_.at(i).has_value(); }
  const std::string& Text(size_t i) const;
  int64_t Int(size_t i) const;
  double Real(size_t i) const;
  std::optional<std::string> OptText(size_t i) const { return columns_.at(i); }

 private:
  std::vector<std::optional<std::string>> columns_;
};
using SqlRows = std::vector<SqlRow>;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  // Runs a script of statements without parameters (migrations only).
  virtual void Script(std::string_view sql) = 0;
  // Runs one statement and returns its rows (RETURNING included).
  virtual SqlRows Query(const std::string& sql, const SqlParams& params = {}) = 0;
  // Runs one statement and returns the number of rows it changed.
  virtual int64_t Execute(const std::string& sql, const SqlParams& params = {}) = 0;
  // A write transaction; SQLite takes its write lock at once so that two
  // writers never deadlock upgrading from a read lock.
  virtual void Begin() = 0;
  void Commit() { Script("COMMIT"); }
  void Rollback() { Script("ROLLBACK"); }
};

// Borrowed connections, handed back when the lease ends.
class Database {
 public:
  // "sqlite:PATH" (PATH may be ":memory:") or "postgresql://..." /
  // "postgres://...". `connections` is the pool size (SQLite uses one: it
  // serialises writers anyway, and one connection avoids lock waits).
  static std::unique_ptr<Database> Open(const std::string& url, int connections);

  class Lease {
   public:
    Lease(Database& db, std::unique_ptr<Connection> c) : db_(&db), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

   private:
    Database* db_;
    std::unique_ptr<Connection> c_;
  };

  Lease Acquire();
  // A connection for statements that only read. SQLite's WAL lets readers
  // run beside the one writer, so it keeps a few of their own; PostgreSQL
  // uses the one pool.
  Lease AcquireReader();
  Dialect dialect() const { return dialect_; }

 private:
  Database(Dialect d, std::vector<std::unique_ptr<Connection>> pool);
  void Release(std::unique_ptr<Connection> c);

  Dialect dialect_;
  std::mutex mutex_;
  // Waiting requests in arrival order: under load a connection goes to the
  // longest waiter, not to whichever thread wakes first.
  std::deque<std::condition_variable*> waiters_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::unique_ptr<Database> readers_;
  // SQLite only: WAL checkpoints on a connection of their own, so that no
  // request pays for one.
  std::unique_ptr<Checkpointer> checkpointer_;

 public:
  ~Database();
};

// Commits on Commit(), rolls back when left without it.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.Begin(); }
  ~Transaction() {
    if (!done_) {
      try {
        c_.Rollback();
      } catch (...) {
      }
    }
  }
  void Commit() {
    c_.Commit();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

std::unique_ptr<Connection> OpenSqlite(const std::string& path);
// Checkpoints the WAL of `path` every second until destroyed.
std::unique_ptr<Checkpointer> StartCheckpointer(const std::string& path);
std::unique_ptr<Connection> OpenPostgres(const std::string& url);

// Notifications of one PostgreSQL channel, on a connection and a thread of
// their own: several service processes on one database tell each other what
// they changed. Stopped when destroyed.
class ChangeListener {
 public:
  virtual ~ChangeListener() = default;
  // Starts handing notifications over: `onChange` gets each payload (also
  // those that came since the listener was made), `onGap` runs after the
  // connection was lost and made again, when some may have been missed.
  // Both run on the listener's thread; what they throw is dropped.
  virtual void Start(std::function<void(const std::string&)> onChange, std::function<void()> onGap) = 0;
};
// Connects and listens on `channel` (a plain lower-case name) before it
// returns; throws DatabaseError when it cannot.
std::unique_ptr<ChangeListener> ListenPostgres(const std::string& url, const std::string& channel);

}  // namespace cragway::server
