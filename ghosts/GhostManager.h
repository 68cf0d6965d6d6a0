// Static facade of the ghost storage; forwards to the one GhostManagerImpl.
#pragma once

#include "core/ManagerWrapper.h"
#include "ghosts/GhostManagerImpl.h"

namespace cragway {

// Lets callers reach the ghost store without holding the component: the methods pass their
// arguments on to the instance, so its rules for level names and choices apply here too.
class GhostManager : public ManagerWrapper<GhostManagerImpl, GhostManagerImpl> {
 public:
  // The file is not const because saving builds its stored bytes and keeps them inside it.
  static void AddGhost(const GhostMetadata& metadata, GhostFile& file) { instance().AddGhost(metadata, file); }
  static void AddMetadata(const GhostMetadata& metadata) { instance().AddMetadata(metadata); }
  // `done` may run before this returns, when the level is refused or the ghost is already stored.
  static void Race(const GhostMetadata& metadata, std::function<void(bool)> done) {
    instance().Race(metadata, std::move(done));
  }
  static std::optional<engine::nrbf::Guid> chosenRide(const std::string& level) { return instance().chosenRide(level); }
  static void ReleaseChoice(const std::string& level) { instance().ReleaseChoice(level); }
  static std::optional<GhostMetadata> GetMetadata(const std::string& level) { return instance().GetMetadata(level); }
  static std::optional<GhostFile> GetGhost(const std::string& level) { return instance().GetGhost(level); }
  // The "ghosts" folder in the temporary cache directory.
  static std::string directory() { return instance().directory(); }
};

}  // namespace cragway
