/*
 * Sorts each read into a status and lets that status decide what may happen to the files. ReadFile
 * only inspects; Load calls it on the profile and, if that is undecodable, on the copy too, then
 * moves damaged files aside before a new profile is started. Write encodes the record and replaces
 * the profile first, the copy second. The split between undecodable and unopenable matters
 * throughout: the first kind is set aside, the second stays where it is.
 */
#include "core/ProfileFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/PlayerDataFormat.h"
#include "core/Utility.h"
#include "engine/core/Log.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/storage/Files.h"

namespace cragway::ProfileFile {

std::string BackupPath(const std::string& path) { return path + ".bak"; }

ReadResult ReadFile(const std::string& path) {
  ReadResult r;
  struct stat st {};
  // lstat looks at a link itself, so a dangling symbolic link is not reported as a missing
  // profile.
  if (::lstat(path.c_str(), &st) != 0) {
    // The default status is already Missing, with no problem text.
    if (errno == ENOENT) return r;
    r.status = ReadStatus::Unopenable;
    r.problem = "cannot look at " + path + ": " + std::strerror(errno);
    return r;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes = engine::files::ReadAll(path, maxSize);
  } catch (const engine::files::TooLarge& e) {
    r.status = ReadStatus::Undecodable;
    r.problem = e.what();
    return r;
  } catch (const engine::IOError& e) {
    r.status = ReadStatus::Unopenable;
    r.problem = e.what();
    return r;
  }
  if (bytes.empty()) {
    r.status = ReadStatus::Undecodable;
    r.problem = path + " is empty";
    return r;
  }
  try {
    r.data = PlayerDataFormat::Read(bytes);
    r.status = ReadStatus::Ok;
  } catch (const engine::nrbf::SerializationError& e) {
    r.status = ReadStatus::Undecodable;
    r.problem = path + " is not a readable profile: " + e.what();
  }
  return r;
}

namespace {

// Moves a damaged file aside; false (logged) when it cannot be moved.
bool MoveAside(const std::string& path, int64_t now, std::string& movedTo) {
  try {
    // Assigned only on success, so after a failure movedTo keeps its old value.
    movedTo = engine::files::MoveAside(path, now);
    return true;
  } catch (const engine::IOError& e) {
    engine::Log::Error(std::string("The damaged profile cannot be moved aside: ") + e.what());
    return false;
  }
}

const char* kNotSaved = "; playing with a new profile that will not be saved, so the file is left as it is";

}  // namespace

Loaded Load(const std::string& path, int64_t now) {
  Loaded out;
  ReadResult main = ReadFile(path);
  switch (main.status) {
    case ReadStatus::Ok:
      out.outcome = Outcome::Stored;
      out.data = std::move(main.data);
      return out;
    case ReadStatus::Missing:
      out.outcome = Outcome::Missing;
      return out;
    case ReadStatus::Unopenable:
      out.outcome = Outcome::Unreadable;
      engine::Log::Error("The profile cannot be read (" + main.problem + ")" + kNotSaved);
      return out;
    case ReadStatus::Undecodable:
      break;
  }

  const std::string backupPath = BackupPath(path);
  // Read before anything is moved: if the copy cannot be opened, both files stay put and the next
  // start can try again. Had the profile been moved first, that start would find it missing and
  // begin a new one, and a later save would replace the copy.
  ReadResult backup = ReadFile(backupPath);
  if (backup.status == ReadStatus::Unopenable) {
    out.outcome = Outcome::Unreadable;
    engine::Log::Error("The profile is damaged (" + main.problem + ") and its last good copy cannot be read (" +
                       backup.problem + ")" + kNotSaved);
    return out;
  }
  if (!MoveAside(path, now, out.movedTo)) {
    out.outcome = Outcome::Unreadable;
    engine::Log::Error("The profile is damaged (" + main.problem + ")" + kNotSaved);
    return out;
  }
  if (backup.status == ReadStatus::Ok) {
    out.outcome = Outcome::Restored;
    out.data = std::move(backup.data);
    engine::Log::Error("The profile is damaged (" + main.problem + "); it was moved to " + out.movedTo +
                       " and the last good copy " + backupPath + " is used instead");
    return out;
  }
  std::string backupNote = "there is no last good copy";
  if (backup.status == ReadStatus::Undecodable) {
    // Not a profile either, but never deleted: the next save would replace it.
    std::string backupMoved;
    // The copy's new name goes only into the log; out.movedTo keeps naming the damaged profile.
    if (!MoveAside(backupPath, now, backupMoved)) {
      out.outcome = Outcome::Unreadable;
      engine::Log::Error("The profile and its last good copy are damaged" + std::string(kNotSaved));
      return out;
    }
    backupNote = "its last good copy is damaged too (" + backup.problem + ") and was moved to " + backupMoved;
  }
  out.outcome = Outcome::Damaged;
  engine::Log::Error("The profile is damaged (" + main.problem + "); it was moved to " + out.movedTo + ", " +
                     backupNote + "; starting a new profile");
  return out;
}

bool Write(const std::string& path, const PlayerData& data) {
  // Encoded once, so both files get identical bytes, and outside Utility::IO, so an encoding error
  // is not treated as a file error.
  std::vector<uint8_t> bytes = PlayerDataFormat::Write(data);
  bool saved = Utility::IO([&] {
    engine::files::WriteAtomic(path, bytes);
    return true;
  });
  // The copy is written only once the profile itself is known good on disk.
  if (saved) Utility::IO([&] { engine::files::WriteAtomic(BackupPath(path), bytes); });
  // A failure to write the copy does not change the result.
  return saved;
}

}  // namespace cragway::ProfileFile
