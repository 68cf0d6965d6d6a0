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
  for (char c : level)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

bool GhostManagerImpl::Usable(const std::optional<std::string>& level, const char* what) const {
  if (level && IsPlainName(*level)) return true;
  engine::Log::Error(std::string("Refusing ghost ") + what + " for level '" + level.value_or("") +
                     "': not a plain level identifier");
  return false;
}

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
  if (auto it = loadedMetadata_.find(level); it != loadedMetadata_.end()) return it->second;
  if (!IsPlainName(level)) return std::nullopt;
  const std::string path = MetaPath(level);
  if (!engine::files::Exists(path)) return std::nullopt;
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
    if (!f.Valid()) return std::nullopt;
    return f;
  });
}

void GhostManagerImpl::AddMetadata(const GhostMetadata& metadata) {
  if (!Usable(metadata.level, "download")) return;
  const std::string level = *metadata.level;
  if (auto stored = GetMetadata(level); stored && stored->ride == metadata.ride && engine::files::Exists(GhostPath(level)))
    return;  // that ghost is already here
  if (!metadata.url || metadata.url->empty()) {
    engine::Log::Warning("Ghost for level " + level + " has no address");
    return;
  }
  engine::Ref<GhostManagerImpl> self(this);
  FileDownloads::Get().DownloadFile(*metadata.url, [self, metadata, level](std::optional<std::string> path) {
    if (!path) return;  // a failed download leaves the stored ghost alone
    GhostManagerImpl* me = self.get();
    if (!me) {
      std::error_code ec;
      std::filesystem::remove(*path, ec);
      return;
    }
    Utility::IO([&] {
      engine::files::CreateDirectories(me->directory_);
      const std::string target = me->GhostPath(level);
      engine::files::Remove(target);
      std::error_code ec;
      std::filesystem::rename(*path, target, ec);
      if (ec) {
        // Another file system: copy, then drop the download.
        std::filesystem::copy_file(*path, target, std::filesystem::copy_options::overwrite_existing, ec);
        std::error_code ignore;
        std::filesystem::remove(*path, ignore);
        if (ec) engine::files::ThrowErrno(ec.value(), "Cannot store ghost " + target);
      }
      me->SaveMetadata(metadata);
    });
  });
}

}  // namespace cragway
