// Reading asset files whole, and telling whether a file changed since it was
// read: its identity is device, inode, size and modification/change times.
// Caches of things made from files (parsed documents, decoded sounds and
// pictures) keep the identity and read the file again when it differs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  // Reads the whole regular file into `bytes`; false when it cannot be opened
  // or read. `stamp` gets the identity of the file that was read.
  static bool Read(const std::string& path, std::vector<uint8_t>& bytes, FileStamp* stamp = nullptr);

  // The parsed JSON of the file at `path`, shared with earlier reads while the
  // file keeps its identity. Null when the file cannot be read; throws
  // Json::exception when it is not valid JSON. Neither outcome is kept, so
  // every read of a missing or broken file reports it again.
  static std::shared_ptr<const Json> ReadJson(const std::string& path);
  // Drops every kept document.
  static void ClearJson();
  static size_t jsonCount();

  // Counts worlds (Runtime::Reset starts a new one). Caches that share
  // assets across worlds check each entry against its file once per world,
  // at its first use in it.
  static uint64_t worldGeneration();
  static void NextWorld();
};

}  // namespace engine
