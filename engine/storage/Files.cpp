/*
 * Wraps POSIX file calls so that a failed call surfaces as one of the IOError kinds, chosen from
 * errno in ThrowErrno. Replacing a file runs through CreateTemporary, WriteFully, fsync, close,
 * rename and a directory flush, in that order, and a failure up to the rename unlinks the
 * temporary file. The naming scheme for temporaries is shared with RemoveStaleTemporaries, which
 * recognises leftovers by it. A process-wide fault hook can make selected steps fail as if the
 * system had refused them.
 */
#include "engine/storage/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine::files {

namespace {

// Process-wide and read without a lock; an empty hook means that no faults are injected.
FaultHook g_faultHook;

// The errno a test asks this operation to fail with, or 0.
int InjectedFault(const char* operation, const std::string& path) { return g_faultHook ? g_faultHook(operation, path) : 0; }

// CreateTemporary builds names from this mark and length, and RemoveStaleTemporaries matches on
// both, so changing either makes it pass over leftovers named the old way.
constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempRandomChars = 10;

// Draws one random byte per character; getrandom may be interrupted or return fewer bytes than
// asked, hence the loop.
std::string RandomSuffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint8_t raw[kTempRandomChars];
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "No random bytes for a temporary file name");
    }
    got += static_cast<size_t>(n);
  }
  std::string out;
  // The array's size counts its closing NUL, so the subtraction leaves 62 characters: byte 200
  // gives 200 % 62 = 14, which is 'o'.
  for (uint8_t b : raw) out.push_back(alphabet[b % (sizeof alphabet - 1)]);
  return out;
}

// Creates a new temporary file beside `path`; never opens an existing file
// or follows a link planted under the chosen name.
int CreateTemporary(const std::string& path, std::string& tmp) {
  // Only a name that is already taken earns another try with a new suffix; any other error throws
  // at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    tmp = path + std::string(kTempMark) + RandomSuffix();
    if (int e = InjectedFault("create", tmp)) ThrowErrno(e, "Cannot create " + tmp);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) ThrowErrno(errno, "Cannot create " + tmp);
  }
  ThrowErrno(EEXIST, "Cannot create a temporary file for " + path);
}

}  // namespace

void SetFaultHookForTesting(FaultHook hook) { g_faultHook = std::move(hook); }

// Access refusals and storage failures get their own types so callers can tell them apart; every
// other errno becomes a plain IOError.
void ThrowErrno(int err, const std::string& what) {
  std::string msg = what + ": " + std::strerror(err);
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      throw AccessDenied(msg);
    case ENOSPC:
    case EDQUOT:
    case EIO:
      throw StorageError(msg);
    default:
      throw IOError(msg);
  }
}

// Follows symbolic links and accepts only regular files, so a directory of that name counts as
// absent.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<uint8_t> ReadAll(const std::string& path, size_t maxBytes) {
  if (int e = InjectedFault("open", path)) ThrowErrno(e, "Cannot open " + path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, "Cannot open " + path);
  struct stat st {};
  // Only a regular file's size is checked up front; for other kinds, or when fstat fails and
  // leaves `st` zeroed, the limit is enforced while reading.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    throw TooLarge(path + " is too large (" + std::to_string(st.st_size) + " bytes; at most " +
                   std::to_string(maxBytes) + " are read)");
  }
  std::vector<uint8_t> out;
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      ThrowErrno(e, "Cannot read " + path);
    }
    if (n == 0) break;
    // `out` never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 100 and 90
    // bytes held, a read of 20 is more than the 10 left and throws.
    if (static_cast<size_t>(n) > maxBytes - out.size()) {  // grew while being read
      ::close(fd);
      throw TooLarge(path + " is too large (more than " + std::to_string(maxBytes) + " bytes)");
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

std::string ReadText(const std::string& path) {
  auto bytes = ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

namespace {
// One write may take only part of the data, so the pointer and the remaining size advance until
// nothing is left. The fault hook is asked once per call, even for empty data.
void WriteFully(int fd, const uint8_t* data, size_t size, const std::string& path) {
  if (int e = InjectedFault("write", path)) ThrowErrno(e, "Cannot write " + path);
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "Cannot write " + path);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}
}  // namespace

void WriteAtomic(const std::string& path, std::span<const uint8_t> data) {
  std::string tmp;
  int fd = CreateTemporary(path, tmp);
  try {
    WriteFully(fd, data.data(), data.size(), tmp);
    // The content must reach the disk before the rename; otherwise a crash could leave the new
    // name pointing at incomplete data.
    if (::fsync(fd) != 0) ThrowErrno(errno, "Cannot flush " + tmp);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // Close can still report a write error, so the old file is left in place when it fails. This
  // sits outside the try block, whose handler would close the descriptor a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    ThrowErrno(e, "Cannot close " + tmp);
  }
  // An injected fault skips the real rename and then takes the same cleanup path as a real
  // failure.
  int injected = InjectedFault("rename", path);
  if (injected || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = injected ? injected : errno;
    ::unlink(tmp.c_str());
    ThrowErrno(e, "Cannot replace " + path);
  }
  // Make the rename itself durable.
  const std::string parent = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent part and lives in the current directory.
  const std::string dir = parent.empty() ? std::string(".") : parent;
  // Best effort: the new content is already in place, so a failure to open or flush the directory
  // is not reported.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void WriteAtomic(const std::string& path, const std::string& text) {
  WriteAtomic(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void CreateDirectories(const std::string& dir) {
  std::error_code ec;
  // The error_code form keeps filesystem_error from escaping, so callers see only the IOError
  // kinds.
  std::filesystem::create_directories(dir, ec);
  if (ec) ThrowErrno(ec.value(), "Cannot create directory " + dir);
}

bool Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  ThrowErrno(errno, "Cannot remove " + path);
}

// With unixTime 1700 the first try is "<path>.damaged-1700", then "-2" up to "-999" are appended;
// when all are taken it throws with EEXIST.
std::string MoveAside(const std::string& path, int64_t unixTime) {
  const std::string base = path + ".damaged-" + std::to_string(unixTime);
  for (int n = 1; n < 1000; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    if (int e = InjectedFault("rename", path)) ThrowErrno(e, "Cannot move " + path + " aside");
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    // These two errors can mean that the no-replace flag is unsupported, so they lead to the
    // hard-link fallback; others are final.
    if (errno != EINVAL && errno != ENOSYS) ThrowErrno(errno, "Cannot move " + path + " aside");
    // A file system without no-replace renames: a hard link never replaces either.
    if (::link(path.c_str(), target.c_str()) == 0) {
      ::unlink(path.c_str());
      return target;
    }
    if (errno == EEXIST) continue;
    ThrowErrno(errno, "Cannot move " + path + " aside");
  }
  ThrowErrno(EEXIST, "Cannot move " + path + " aside");
}

// Returns 0 when the directory cannot be opened, and skips entries that it cannot inspect or
// remove.
int RemoveStaleTemporaries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    size_t mark = name.rfind(kTempMark);
    // The mark must be followed by exactly the random part and preceded by a file name:
    // "prefs.json.tmp-" plus 10 characters has its mark at 10 and a length of 10 + 5 + 10 = 25.
    if (mark == std::string_view::npos || mark == 0 || name.size() != mark + kTempMark.size() + kTempRandomChars)
      continue;
    struct stat st {};
    // Looks at the entry itself rather than a link's target, so links and directories stay.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(::dirfd(d), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

std::string Join(const std::string& dir, const std::string& name) {
  // An empty directory yields the bare name, which keeps it relative rather than turning it into
  // "/name".
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace engine::files
