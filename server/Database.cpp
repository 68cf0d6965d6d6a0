/*
 * Lends pooled connections to requests in arrival order and converts text columns to values. Open
 * chooses the engine from the address; a SQLite file also gets a nested pool of four readers and a
 * checkpointer. Acquire and Release share idle_ and waiters_ under the mutex, and a Lease calls
 * Release when it ends, so leases must not outlive their Database.
 */
#include "server/Database.h"

#include <charconv>
#include <cstdlib>

namespace cragway::server {

const std::string& SqlRow::Text(size_t i) const {
  const auto& c = columns_.at(i);
  if (!c) throw DatabaseError("unexpected null column");
  return *c;
}

int64_t SqlRow::Int(size_t i) const {
  const std::string& t = Text(i);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be a number: "12.5" or an empty column throws instead of yielding a part.
  if (ec != std::errc() || p != t.data() + t.size()) throw DatabaseError("not an integer column");
  return v;
}

double SqlRow::Real(size_t i) const { return std::strtod(Text(i).c_str(), nullptr); }

Database::Database(Dialect d, std::vector<std::unique_ptr<Connection>> pool) : dialect_(d), idle_(std::move(pool)) {}

Database::~Database() {
  checkpointer_.reset();
  readers_.reset();
  idle_.clear();
}

std::unique_ptr<Database> Database::Open(const std::string& url, int connections) {
  std::vector<std::unique_ptr<Connection>> pool;
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw DatabaseError("sqlite: needs a file path");
    pool.push_back(OpenSqlite(path));
    std::unique_ptr<Database> db(new Database(Dialect::Sqlite, std::move(pool)));
    // Each connection to ":memory:" has a database of its own, so separate readers would not see
    // the data. AcquireReader then falls back to the main connection.
    if (path != ":memory:") {
      db->checkpointer_ = StartCheckpointer(path);
      std::vector<std::unique_ptr<Connection>> readers;
      for (int i = 0; i < 4; ++i) readers.push_back(OpenSqlite(path));
      db->readers_.reset(new Database(Dialect::Sqlite, std::move(readers)));
    }
    return db;
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    if (connections < 1) connections = 1;
    for (int i = 0; i < connections; ++i) pool.push_back(OpenPostgres(url));
    return std::unique_ptr<Database>(new Database(Dialect::Postgres, std::move(pool)));
  }
  throw DatabaseError("unknown database address (use sqlite:PATH or postgresql://...)");
}

Database::Lease Database::Acquire() {
  std::unique_lock lock(mutex_);
  // A newcomer queues behind existing waiters even if a connection is idle, or it would overtake
  // them.
  if (idle_.empty() || !waiters_.empty()) {
    std::condition_variable turn;
    waiters_.push_back(&turn);
    turn.wait(lock, [&] { return waiters_.front() == &turn && !idle_.empty(); });
    waiters_.pop_front();
  }
  auto c = std::move(idle_.back());
  idle_.pop_back();
  // Two releases may both have signalled the same front waiter, so it passes the signal on while
  // connections remain.
  if (!idle_.empty() && !waiters_.empty()) waiters_.front()->notify_one();
  return Lease(*this, std::move(c));
}

Database::Lease Database::AcquireReader() { return readers_ ? readers_->Acquire() : Acquire(); }

void Database::Release(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(c));
  // Signalled under the lock, because the condition variable lives on the waiter's stack and goes
  // away once that waiter has left.
  if (!waiters_.empty()) waiters_.front()->notify_one();
}

Database::Lease::~Lease() {
  // A moved-from lease holds no connection and returns nothing.
  if (c_) db_->Release(std::move(c_));
}

}  // namespace cragway::server
