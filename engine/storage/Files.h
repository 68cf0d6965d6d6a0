// File access with typed failures, so callers can swallow exactly the file
// errors (IOError and its kinds) and nothing else.
#pragma once

#include <cstdint>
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

bool Exists(const std::string& path);
// Whole file; throws IOError (or a kind of it) when it cannot be read.
std::vector<uint8_t> ReadAll(const std::string& path);
std::string ReadText(const std::string& path);
// Replaces the file atomically: writes "<path>.tmp", flushes it to the disk,
// renames it over the old file and flushes the directory. A crash leaves
// either the old or the new content, never a mix.
void WriteAtomic(const std::string& path, std::span<const uint8_t> data);
void WriteAtomic(const std::string& path, const std::string& text);
void CreateDirectories(const std::string& dir);
// Removes a file; false when there was none.
bool Remove(const std::string& path);
// Joins a directory and a file name.
std::string Join(const std::string& dir, const std::string& name);

// Throws the fitting error for an errno value.
[[noreturn]] void ThrowErrno(int err, const std::string& what);

}  // namespace files
}  // namespace engine
