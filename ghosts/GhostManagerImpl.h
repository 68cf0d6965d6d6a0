// Stores one ghost per level in the temporary cache directory:
// ghosts/<level>.ghost (the track) and ghosts/<level>.meta (its metadata).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostMetadata.h"

namespace cragway {

class GhostManagerImpl : public engine::Component {
  ENGINE_COMPONENT(GhostManagerImpl)

  void Awake() override;

  // Stores a ride that improved the best score (track and metadata).
  void AddGhost(const GhostMetadata& metadata, GhostFile& file);
  // A ghost named by the service: downloaded unless that ride is already
  // here. Ignored while the player's own choice (Race) holds for the level.
  void AddMetadata(const GhostMetadata& metadata);
  // The player picked this ride to race next: it becomes the level's ghost
  // (downloaded unless already here) and the service's suggestions for the
  // level are ignored until ReleaseChoice. `done` (may be empty) learns
  // whether the ghost is in place.
  void Race(const GhostMetadata& metadata, std::function<void(bool)> done);
  // The ride of the level's ghost that the player picked; none without a choice.
  std::optional<engine::nrbf::Guid> chosenRide(const std::string& level) const;
  // A ride has started with the level's ghost: the choice is spent.
  void ReleaseChoice(const std::string& level) { chosen_.erase(level); }
  std::optional<GhostMetadata> GetMetadata(const std::string& level);
  // A fresh read of the level's track (its own playback cursor), if valid.
  std::optional<GhostFile> GetGhost(const std::string& level);

  // A level identifier becomes a file name only when it is a plain name:
  // letters, digits, '_', '-' and '.', not starting with '.', 1 to 64 long.
  // Identifiers also arrive from the service, and a path separator or a
  // leading dot would let one name a file outside the ghost folder.
  static bool IsPlainName(const std::string& level);

  const std::string& directory() const { return directory_; }
  std::string GhostPath(const std::string& level) const { return directory_ + "/" + level + ".ghost"; }
  std::string MetaPath(const std::string& level) const { return directory_ + "/" + level + ".meta"; }

 private:
  void SaveMetadata(const GhostMetadata& metadata);
  void Fetch(const GhostMetadata& metadata, std::function<void(bool)> done);
  bool Usable(const std::optional<std::string>& level, const char* what) const;

  std::string directory_;
  std::map<std::string, GhostMetadata> loadedMetadata_;
  std::map<std::string, engine::nrbf::Guid> chosen_;  // by level
};

}  // namespace cragway
