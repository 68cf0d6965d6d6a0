// One game per data directory: an advisory lock (flock) on the file "lock"
// in it, held until the process ends. A second game on the same directory
// finds it taken.
#pragma once

#include <chrono>
#include <string>

namespace engine {

class DataDirLock {
 public:
  enum class Result {
    Acquired,  // this process now has the directory to itself
    Busy,      // another process holds it (still so after the wait)
    Failed,    // the lock file cannot be opened (for example a read-only directory)
  };

  // Takes the lock on `dir`, waiting up to `wait` for another holder to let
  // go. On success, temporary files that a killed game left behind are
  // removed. `error` explains Busy and Failed. A second call on the same
  // directory in the same process is an Acquired no-op.
  static Result Acquire(const std::string& dir, std::chrono::milliseconds wait, std::string& error);
  // Lets go of the lock (tests; a process lets go when it ends).
  static void Release();
  // The lock file's name inside the data directory.
  static constexpr const char* fileName = "lock";
};

}  // namespace engine
