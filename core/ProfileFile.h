#pragma once

// Reading and writing the profile file "data".

#include <optional>
#include <string>

#include "core/PlayerData.h"

namespace cragway::ProfileFile {

// The record stored at `path`, as stored (defaults not applied). None when
// there is no file, when it cannot be read (logged) or when it is not a
// profile stream (given up quietly: a new profile will replace it).
std::optional<PlayerData> Read(const std::string& path);

// Replaces the file with the whole record. The new content goes to a
// temporary file that is flushed and renamed over the old one, so a game
// that dies during a save leaves the previous profile, never half of one.
// File errors are logged and swallowed (the state in memory stays).
void Write(const std::string& path, const PlayerData& data);

}  // namespace cragway::ProfileFile
