#include "server/RideCheck.h"

#include <cmath>

#include "engine/storage/Files.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostTrack.h"

namespace cragway::server {

std::optional<std::string> CheckGhost(std::span<const uint8_t> bytes, const ReportedRide& ride,
                                      const LevelGeometry& level, const RideCheckLimits& limits) {
  GhostFile file;
  try {
    file.ReadBytes(bytes);
  } catch (const engine::IOError& e) {
    return std::string("unreadable ghost: ") + e.what();
  }
  if (!file.Valid()) return "not a ghost file";
  if (file.data.size() % 4 != 0) return "the track ends inside a sample";

  const double originX = file.OriginX / 100.0, originY = file.OriginY / 100.0;
  if (std::abs(originX - level.startX) > limits.startTolerance ||
      std::abs(originY - level.startY) > limits.startTolerance)
    return "the track does not start at the level's start";

  // Walk the track as playback does, sample by sample.
  GhostTrackPlayer player;
  player.Init(file);
  const double maxStep = limits.maxSpeed * limits.fixedStep * 100;  // grid units per frame
  const double reach = level.startX + (static_cast<double>(ride.distance) - limits.distanceTolerance) / 1.5;
  int64_t moveFrame = -1, reachFrame = -1;
  double farthest = originX;
  for (size_t at = 0; at + 4 <= file.data.size(); at += 4) {
    const int64_t frames = file.data[at];
    const int64_t dx = file.data[at + 1], dy = file.data[at + 2];
    if (frames <= 0) return "the track moves in no time";
    if (std::hypot(static_cast<double>(dx), static_cast<double>(dy)) > maxStep * static_cast<double>(frames) + 1)
      return "the track is faster than any vehicle";
    const int64_t before = player.savedFrame;
    player.Step(file, player.savedFrame + 1);
    if (moveFrame < 0 && (dx != 0 || dy != 0)) moveFrame = before;
    const double x = player.savedPosition.x / 100.0;
    farthest = std::max(farthest, x);
    if (reachFrame < 0 && x >= reach) reachFrame = player.savedFrame;
  }
  const int64_t farthestMetres = static_cast<int64_t>(std::floor((farthest - level.startX) * 1.5));
  if (reachFrame < 0 && ride.distance > 0)
    return "the track reaches " + std::to_string(farthestMetres) + " m, not " + std::to_string(ride.distance) + " m";

  // The reported time cannot be shorter than the track took to get there
  // (from its first movement), nor longer than the whole track.
  const double slack = limits.timeTolerance + limits.timeToleranceShare * ride.time;
  if (ride.distance > 0) {
    const double needed = static_cast<double>(reachFrame - std::max<int64_t>(moveFrame, 0)) * limits.fixedStep;
    if (ride.time + slack < needed) return "the track took longer than the reported time";
  }
  // The recorder writes nothing for up to 126 resting steps after its last
  // sample, so the ride may run that much past the track's end.
  const double total = static_cast<double>(player.savedFrame + 126) * limits.fixedStep;
  if (ride.time > total + slack) return "the track is shorter than the reported time";
  return std::nullopt;
}

}  // namespace cragway::server
