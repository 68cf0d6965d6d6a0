#pragma once

// Reading and writing the profile file "data", and its last good copy
// "data.bak" (the same format, rewritten after every successful save).

#include <cstdint>
#include <optional>
#include <string>

#include "core/PlayerData.h"

namespace cragway::ProfileFile {

// No real profile comes near this; a larger file is not one of ours and is
// never read into memory.
inline constexpr size_t maxSize = 16u << 20;

// Where the last good copy of the profile at `path` is kept.
std::string BackupPath(const std::string& path);

enum class ReadStatus {
  Ok,           // a record was read
  Missing,      // there is no file
  Undecodable,  // the file was read but is no profile (damaged, empty, too large)
  Unopenable,   // the file is there but cannot be read (permission, I/O error, a directory)
};

struct ReadResult {
  ReadStatus status = ReadStatus::Missing;
  std::optional<PlayerData> data;  // the record as stored (defaults not applied)
  std::string problem;             // why there is no record, for the log
};

// Reads the record at `path`; changes nothing on disk and logs nothing.
ReadResult ReadFile(const std::string& path);
// The record at `path`, or none.
inline std::optional<PlayerData> Read(const std::string& path) { return ReadFile(path).data; }

enum class Outcome {
  Stored,      // "data" was read
  Restored,    // "data" was damaged and moved aside; the last good copy was read
  Missing,     // no profile yet: start a new one
  Damaged,     // "data" was damaged and moved aside, and there was no good copy: start a new one
  Unreadable,  // the profile is there but cannot be read, or could not be moved aside: start a
               // new one and never save over it
};

struct Loaded {
  Outcome outcome = Outcome::Missing;
  std::optional<PlayerData> data;  // Stored and Restored
  std::string movedTo;             // Restored and Damaged: where the damaged file now is
};

// The start-up read of the profile at `path`. A damaged file is never lost:
// it is renamed to "<path>.damaged-<now>" and the last good copy is tried;
// a file that cannot be opened is left as it is. What happened, other than
// a plain read, is logged as an error.
Loaded Load(const std::string& path, int64_t now);

// Replaces the file with the whole record, then the last good copy. Each
// goes to a new temporary file that is flushed and renamed over the old one,
// so a game that dies during a save leaves the previous profile, never half
// of one. File errors are logged and swallowed (the state in memory stays);
// returns whether "data" was written.
bool Write(const std::string& path, const PlayerData& data);

}  // namespace cragway::ProfileFile
