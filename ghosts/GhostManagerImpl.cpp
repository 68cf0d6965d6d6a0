/*
 * Keeps one ghost per level on disk, with a map of metadata already loaded and a map of the rides
 * the player chose. AddMetadata and Race both end in Fetch; Race records the choice first, while
 * AddMetadata gives way to one. Fetch either finds the ride already stored or starts a download
 * whose callback moves the file into place. A ride's metadata is written only after its track.
 * Paths are built on directory_, so Awake has to come before any storing or loading.
 */
#include "ghosts/GhostManagerImpl.h"

#include <filesystem>

#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/nrbf/SerializationError.h"
#include "engine/storage/Files.h"
#include "ghosts/FileDownload.h"
#include "ghosts/GhostMetadataFormat.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(GhostManagerImpl)

void GhostManagerImpl::Awake() { directory_ = engine::files::Join(engine::Application::temporaryCachePath(), "ghosts"); }

bool GhostManagerImpl::IsPlainName(const std::string& level) {
  if (level.empty() || level.size() > 64 || level[0] == '.') return false;
  // isalnum is undefined for negative values other than EOF, which bytes above 0x7F become where
  // char is signed; hence the cast.
  for (char c : level)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// The storing and downloading calls use this check, which logs a refusal; the lookups call
// IsPlainName and just return nothing.
bool GhostManagerImpl::Usable(const std::optional<std::string>& level, const char* what) const {
  if (level && IsPlainName(*level)) return true;
  engine::Log::Error(std::string("Refusing ghost ") + what + " for level '" + level.value_or("") +
                     "': not a plain level identifier");
  return false;
}

// The caller must have checked the level, which is dereferenced here. The file goes first, so if
// writing throws, the map still holds the previous entry.
void GhostManagerImpl::SaveMetadata(const GhostMetadata& metadata) {
  engine::files::WriteAtomic(MetaPath(*metadata.level), GhostMetadataFormat::Write(metadata));
  loadedMetadata_[*metadata.level] = metadata;
}

void GhostManagerImpl::AddGhost(const GhostMetadata& metadata, GhostFile& file) {
  if (!Usable(metadata.level, "ride")) return;
  Utility::IO([&] {
    engine::files::CreateDirectories(directory_);
    file.Save(GhostPath(*metadata.level));
    SaveMetadata(metadata);
  });
}

std::optional<GhostMetadata> GhostManagerImpl::GetMetadata(const std::string& level) {
  // Names enter the map only after passing the name check, so a hit needs no second one.
  if (auto it = loadedMetadata_.find(level); it != loadedMetadata_.end()) return it->second;
  if (!IsPlainName(level)) return std::nullopt;
  const std::string path = MetaPath(level);
  // A miss is not remembered, so metadata stored later is found by the next call.
  if (!engine::files::Exists(path)) return std::nullopt;
  // Unreadable metadata counts as no ghost, which makes Fetch download the ride again instead of
  // failing.
  try {
    GhostMetadata m = GhostMetadataFormat::Read(engine::files::ReadAll(path));
    loadedMetadata_[level] = m;
    return m;
  } catch (const engine::nrbf::SerializationError& e) {
    engine::Log::Error("Ghost metadata " + path + " is unreadable: " + e.what());
  } catch (const engine::IOError& e) {
    engine::Log::Error("Ghost metadata " + path + " cannot be read: " + e.what());
  }
  return std::nullopt;
}

std::optional<GhostFile> GhostManagerImpl::GetGhost(const std::string& level) {
  if (!IsPlainName(level)) return std::nullopt;
  return Utility::IO([&]() -> std::optional<GhostFile> {
    GhostFile f(GhostPath(level));
    // A missing or foreign file leaves Vehicle unset, so it ends here; a damaged one throws out of
    // the constructor into Utility::IO.
    if (!f.Valid()) return std::nullopt;
    return f;
  });
}

void GhostManagerImpl::AddMetadata(const GhostMetadata& metadata) {
  if (!Usable(metadata.level, "download")) return;
  // A suggestion for the very ride the player chose still goes through.
  if (auto it = chosen_.find(*metadata.level); it != chosen_.end() && it->second != metadata.ride) return;
  Fetch(metadata, {});
}

void GhostManagerImpl::Race(const GhostMetadata& metadata, std::function<void(bool)> done) {
  if (!Usable(metadata.level, "download")) {
    if (done) done(false);
    return;
  }
  // Recorded before Fetch, because the download callback compares its ride with this entry.
  chosen_[*metadata.level] = metadata.ride;
  Fetch(metadata, std::move(done));
}

std::optional<engine::nrbf::Guid> GhostManagerImpl::chosenRide(const std::string& level) const {
  auto it = chosen_.find(level);
  if (it == chosen_.end()) return std::nullopt;
  return it->second;
}

void GhostManagerImpl::Fetch(const GhostMetadata& metadata, std::function<void(bool)> done) {
  const std::string level = *metadata.level;
  // Matching metadata alone is not enough: the track may be gone from the cache directory, and
  // then it is fetched again.
  if (auto stored = GetMetadata(level); stored && stored->ride == metadata.ride && engine::files::Exists(GhostPath(level))) {
    if (done) done(true);  // that ghost is already here
    return;
  }
  if (!metadata.url || metadata.url->empty()) {
    engine::Log::Warning("Ghost for level " + level + " has no address");
    if (done) done(false);
    return;
  }
  // The callback can run after this call has returned, so it holds copies of the metadata and
  // level, and a reference it tests before use.
  engine::Ref<GhostManagerImpl> self(this);
  FileDownloads::Get().DownloadFile(*metadata.url, [self, metadata, level, done](std::optional<std::string> path) {
    auto report = [&](bool ok) {
      if (done) done(ok);
    };
    if (!path) return report(false);  // a failed download leaves the stored ghost alone
    GhostManagerImpl* me = self.get();
    if (!me) {
      // The receiver owns the temporary file, so it is deleted even though nobody is left to store
      // it. The error code overload keeps a failed removal from throwing.
      std::error_code ec;
      std::filesystem::remove(*path, ec);
      return report(false);
    }
    // A later choice of the player's for the level wins over this download.
    if (auto it = me->chosen_.find(level); it != me->chosen_.end() && it->second != metadata.ride) {
      // If ride A is downloading when the player picks B, A is discarded here on arrival, even
      // when B's file came first.
      std::error_code ec;
      std::filesystem::remove(*path, ec);
      return report(false);
    }
    bool stored = false;
    Utility::IO([&] {
      engine::files::CreateDirectories(me->directory_);
      const std::string target = me->GhostPath(level);
      engine::files::Remove(target);
      std::error_code ec;
      std::filesystem::rename(*path, target, ec);
      if (ec) {
        // Another file system: copy, then drop the download.
        std::filesystem::copy_file(*path, target, std::filesystem::copy_options::overwrite_existing, ec);
        // A separate code, so that the removal does not overwrite the result of the copy, which is
        // tested next.
        std::error_code ignore;
        std::filesystem::remove(*path, ignore);
        if (ec) engine::files::ThrowErrno(ec.value(), "Cannot store ghost " + target);
      }
      me->SaveMetadata(metadata);
      // Reached only when track and metadata are both written, so `done` hears true only then.
      stored = true;
    });
    report(stored);
  });
}

}  // namespace cragway
