/*
 * Reads regular files whole under a size limit and keeps parsed JSON by path. ReadJson compares
 * the file's present stamp with the kept one and goes through Read and ParseJson only when they
 * differ. The table's mutex is free during reading and parsing, so two threads may parse the same
 * file at once, and the later store wins. The world counter is separate from that table and needs
 * no lock.
 */
#include "engine/core/AssetFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace engine {

namespace {

FileStamp StampFrom(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  // Widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
  s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

struct JsonEntry {
  FileStamp stamp;
  std::shared_ptr<const Json> doc;
};

struct JsonCache {
  std::mutex mutex;
  std::map<std::string, JsonEntry, std::less<>> docs;
};

JsonCache& Docs() {
  static JsonCache c;
  return c;
}

// Starts at 1, so the default checkedInWorld of 0 in a SharedAssets entry does not match the first
// world.
std::atomic<uint64_t> g_worldGeneration{1};

}  // namespace

std::optional<FileStamp> AssetFiles::Stamp(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampFrom(st);
}

std::string AssetFiles::Resolve(const std::string& relative, std::optional<FileStamp>& stamp) {
  struct stat st{};
  std::string file = Application::generatedAssetsPath() + "/" + relative;
  // The first candidate that exists wins, even a directory; the stamp is then empty and the data
  // folder is not tried.
  if (::stat(file.c_str(), &st) != 0) {
    file = Application::assetsPath() + "/" + relative;
    if (::stat(file.c_str(), &st) != 0) {
      stamp.reset();
      return file;
    }
  }
  if (S_ISREG(st.st_mode)) stamp = StampFrom(st);
  else stamp.reset();
  return file;
}

bool AssetFiles::Read(const std::string& path, std::vector<uint8_t>& bytes, FileStamp* stamp, uint64_t maxBytes,
                      std::string* error) {
  bytes.clear();
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    bytes.clear();
    return false;
  };
  if (error) error->clear();
  // Not blocking: opening a FIFO for reading would wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file leaves the error text empty, which is how ReadJson tells it from a file that
    // cannot be read.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return fail(std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    std::string why = std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return fail(why);
  }
  // Type and size are taken from the open descriptor, so they describe the very file being read
  // even if the path is replaced meanwhile.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("is not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return fail("is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(maxBytes) +
                " allowed");
  }
  if (stamp) *stamp = StampFrom(st);
  // The size is a hint: a file that grows or shrinks while being read is
  // read to its end all the same, up to the limit.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t got = 0;
  std::string why;
  while (true) {
    // The spare byte lets an unchanged file finish without growing the buffer: 100 bytes go into
    // 101, and the next read returns 0. It also keeps an empty file's buffer from being
    // zero-sized, which doubling could not enlarge.
    if (got == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::string("cannot be read: ") + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > maxBytes) {
      why = "grew past the " + std::to_string(maxBytes) + " bytes allowed while being read";
      break;
    }
  }
  ::close(fd);
  if (!why.empty()) return fail(why);
  bytes.resize(got);
  return true;
}

std::shared_ptr<const Json> AssetFiles::ReadJson(const std::string& path) { return ReadJson(path, Stamp(path)); }

std::shared_ptr<const Json> AssetFiles::ReadJson(const std::string& path, const std::optional<FileStamp>& now) {
  JsonCache& c = Docs();
  {
    std::lock_guard lock(c.mutex);
    auto it = c.docs.find(path);
    if (it != c.docs.end()) {
      if (now && it->second.stamp == *now) return it->second.doc;
      // Dropped before reading, so a file that has gone missing or broken does not leave its old
      // document behind.
      c.docs.erase(it);
    }
  }
  std::vector<uint8_t> bytes;
  FileStamp stamp;
  std::string why;
  if (!Read(path, bytes, &stamp, kMaxJsonBytes, &why)) {
    if (why.empty()) return nullptr;
    throw LoadError(path + ": " + why);
  }
  auto doc = std::make_shared<const Json>(ParseJson(bytes.data(), bytes.data() + bytes.size(), path));
  std::lock_guard lock(c.mutex);
  // Keeps the stamp of the file actually read, not `now`, which may be older. A parse that throws
  // does not get here, so nothing is stored for it.
  c.docs[path] = JsonEntry{stamp, doc};
  return doc;
}

Json AssetFiles::ParseJson(const uint8_t* begin, const uint8_t* end, const std::string& where) {
  return Json::parse(begin, end, [&where](int depth, Json::parse_event_t, Json&) {
    // Throwing from the parser's callback ends the parse while it is under way, instead of
    // measuring the depth of a finished document.
    if (depth > kMaxJsonDepth)
      throw LoadError(where + ": nested more than " + std::to_string(kMaxJsonDepth) + " deep");
    return true;
  });
}

void AssetFiles::ClearJson() {
  std::lock_guard lock(Docs().mutex);
  Docs().docs.clear();
}

size_t AssetFiles::jsonCount() {
  std::lock_guard lock(Docs().mutex);
  return Docs().docs.size();
}

// Relaxed order is enough because the counter publishes no other data; only its own value matters.
uint64_t AssetFiles::worldGeneration() { return g_worldGeneration.load(std::memory_order_relaxed); }

void AssetFiles::NextWorld() { g_worldGeneration.fetch_add(1, std::memory_order_relaxed); }

}  // namespace engine
