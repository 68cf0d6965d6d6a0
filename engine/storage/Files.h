// File access with typed failures, so callers can swallow exactly the file
// errors (IOError and its kinds) and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// Reading or writing a file failed.
class IOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The operating system refused access (permissions, read-only location).
class AccessDenied : public IOError {
 public:
  using IOError::IOError;
};
// The storage itself failed (no space left, quota, device error).
class StorageError : public IOError {
 public:
  using IOError::IOError;
};

namespace files {

// The file is larger than its reader accepts (thrown before reading it).
class TooLarge : public IOError {
 public:
  using IOError::IOError;
};

bool Exists(const std::string& path);
// Whole file; throws IOError (or a kind of it) when it cannot be read, and
// TooLarge, before reading anything, when it holds more than `maxBytes`.
std::vector<uint8_t> ReadAll(const std::string& path, size_t maxBytes = std::numeric_limits<size_t>::max());
std::string ReadText(const std::string& path);
// Replaces the file atomically: writes a new temporary file of a unique name
// beside it ("<name>.tmp-XXXXXX", created exclusively and never through a
// link), flushes it to the disk, renames it over the old file and flushes the
// directory. A crash leaves either the old or the new content, never a mix;
// two writers never share a temporary file.
void WriteAtomic(const std::string& path, std::span<const uint8_t> data);
void WriteAtomic(const std::string& path, const std::string& text);
void CreateDirectories(const std::string& dir);
// Removes a file; false when there was none.
bool Remove(const std::string& path);
// Renames `path` to "<path>.damaged-<unixTime>" (with "-2", "-3", ... when
// that name is taken; never replacing a file) and returns the new path.
std::string MoveAside(const std::string& path, int64_t unixTime);
// Removes the temporary files that WriteAtomic left in `dir` when its
// process died mid-write. Only for a directory this process has to itself
// (see DataDirLock). Returns how many were removed.
int RemoveStaleTemporaries(const std::string& dir);
// Joins a directory and a file name.
std::string Join(const std::string& dir, const std::string& name);

// Throws the fitting error for an errno value.
[[noreturn]] void ThrowErrno(int err, const std::string& what);

// Tests only: a hook asked before each file operation ("open" for reading,
// "create", "write", "rename") with its path; a non-zero answer is taken as
// that operation's errno. Null removes it.
using FaultHook = std::function<int(const char* operation, const std::string& path)>;
void SetFaultHookForTesting(FaultHook hook);

}  // namespace files
}  // namespace engine
