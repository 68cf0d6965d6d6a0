// Reading asset files whole, and telling whether a file changed since it was
// read: its identity is device, inode, size and modification/change times.
// Caches of things made from files (parsed documents, decoded sounds and
// pictures) keep the identity and read the file again when it differs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"

namespace engine {

struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

class AssetFiles {
 public:
  // Identity of the regular file at `path`; none when it does not exist or is not a regular file.
  static std::optional<FileStamp> Stamp(const std::string& path);

  // Largest asset file read at all, and largest JSON document (scenes,
  // templates, catalog, text tables).
  static constexpr uint64_t kMaxFileBytes = 256ull << 20;
  static constexpr uint64_t kMaxJsonBytes = 16ull << 20;

  // Reads the whole regular file into `bytes`; false when it cannot be opened
  // or read, is not a regular file (a FIFO or a device is never opened for
  // reading), or holds more than `maxBytes`. `stamp` gets the identity of the
  // file that was read; `error`, when given, the reason for any failure but a
  // missing file (left empty then).
  static bool Read(const std::string& path, std::vector<uint8_t>& bytes, FileStamp* stamp = nullptr,
                   uint64_t maxBytes = kMaxFileBytes, std::string* error = nullptr);

  // The file an asset path names, chosen as Application::AssetPath chooses
  // it, and the identity of that file (none when it is not a regular file):
  // each candidate folder is looked at once, for both answers.
  static std::string Resolve(const std::string& relative, std::optional<FileStamp>& stamp);

  // The parsed JSON of the file at `path`, shared with earlier reads while the
  // file keeps its identity. Null when the file does not exist; throws
  // LoadError (naming the file) when it cannot be read, is not a regular file
  // or is larger than kMaxJsonBytes, and Json::exception when it is not valid
  // JSON. None of these outcomes is kept, so every read of a missing or
  // broken file reports it again.
  static std::shared_ptr<const Json> ReadJson(const std::string& path);
  // The same, with the identity of the file at `path` already taken (by Resolve).
  static std::shared_ptr<const Json> ReadJson(const std::string& path, const std::optional<FileStamp>& now);
  // JSON documents nest at most this deep (copying and printing a document
  // recurse through it).
  static constexpr int kMaxJsonDepth = 512;
  // Parses a JSON document; throws LoadError naming `where` when it nests
  // deeper than kMaxJsonDepth, and Json::exception when it is not valid JSON.
  static Json ParseJson(const uint8_t* begin, const uint8_t* end, const std::string& where);
  // Drops every kept document.
  static void ClearJson();
  static size_t jsonCount();

  // Counts worlds (Runtime::Reset starts a new one). Caches that share
  // assets across worlds check each entry against its file once per world,
  // at its first use in it.
  static uint64_t worldGeneration();
  static void NextWorld();
};

// Assets decoded from files (sounds, pictures), shared by asset path. Within
// a world an entry is served without looking at the disk; at its first use in
// a new world it is checked against its file (which may now resolve
// elsewhere) and decoded again when it changed. Missing, refused or broken
// files are never kept, so each load of one reports it again.
template <class T>
class SharedAssets {
 public:
  // `kind` names the asset in messages ("Texture"); `decode(bytes)` makes it
  // from the file's bytes, or reports why not and returns null.
  template <class Decode>
  std::shared_ptr<T> Load(const std::string& path, const char* kind, Decode&& decode) {
    const uint64_t world = AssetFiles::worldGeneration();
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.checkedInWorld == world) return it->second.asset;
    if (path.empty() || path.find("..") != std::string::npos || path[0] == '/') {
      Log::Error(std::string(kind) + " path refused: '" + path + "'");
      return nullptr;
    }
    std::optional<FileStamp> now;
    std::string file = AssetFiles::Resolve(path, now);
    if (it != entries_.end()) {
      if (now && file == it->second.file && *now == it->second.stamp) {
        it->second.checkedInWorld = world;
        return it->second.asset;
      }
      entries_.erase(it);
    }
    std::vector<uint8_t> bytes;
    FileStamp stamp;
    if (!AssetFiles::Read(file, bytes, &stamp)) {
      Log::Error(std::string(kind) + " not found: " + path);
      return nullptr;
    }
    std::shared_ptr<T> asset = decode(bytes);
    if (asset) entries_[path] = Entry{asset, std::move(file), stamp, world};
    return asset;
  }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    std::shared_ptr<T> asset;
    std::string file;
    FileStamp stamp;
    uint64_t checkedInWorld = 0;
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace engine
