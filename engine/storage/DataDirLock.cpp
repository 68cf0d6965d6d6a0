#include "engine/storage/DataDirLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/storage/Files.h"

namespace engine {
namespace {

int g_fd = -1;
std::string g_dir;
pid_t g_owner = 0;  // a forked child inherits the descriptor, not the lock's ownership

}  // namespace

DataDirLock::Result DataDirLock::Acquire(const std::string& dir, std::chrono::milliseconds wait, std::string& error) {
  if (g_fd >= 0 && g_owner != ::getpid()) {
    // Inherited across fork: the same lock as the parent's, which is not ours to hold.
    ::close(g_fd);
    g_fd = -1;
    g_dir.clear();
  }
  if (g_fd >= 0 && g_dir == dir) return Result::Acquired;
  Release();
  const std::string path = files::Join(dir, fileName);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return Result::Failed;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    int e = errno;
    if (e == EINTR) continue;
    if (e != EWOULDBLOCK) {
      ::close(fd);
      error = "cannot lock " + path + ": " + std::strerror(e);
      return Result::Failed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      error = "the profile in " + dir + " is in use by another game";
      return Result::Busy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  g_fd = fd;
  g_dir = dir;
  g_owner = ::getpid();
  files::RemoveStaleTemporaries(dir);
  return Result::Acquired;
}

void DataDirLock::Release() {
  if (g_fd >= 0) ::close(g_fd);  // closing the only descriptor lets go of the lock
  g_fd = -1;
  g_dir.clear();
}

}  // namespace engine
