#pragma once

// Checks an uploaded ghost against the ride it belongs to, with the game's
// own track reader. What can be judged from the track alone: it starts at
// the level's start, it reaches the reported distance, it takes about the
// reported time to get there, no step is faster than any vehicle can go and
// nothing moves in no time. A client that fakes a consistent track passes;
// only re-simulating the ride's inputs could tell.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "server/Catalog.h"

namespace cragway::server {

struct ReportedRide {
  int64_t distance = 0;  // metres
  double time = 0;       // seconds
  bool completed = false;
};

struct RideCheckLimits {
  double fixedStep = 0.02;         // seconds per recorded frame (the game's fixed step)
  double maxSpeed = 50;            // world units per second, well above the fastest vehicle (about 21)
  double distanceTolerance = 3;    // metres: driver against chassis, grid precision
  double timeTolerance = 1.0;      // seconds, plus timeToleranceShare of the time
  double timeToleranceShare = 0.05;
  double startTolerance = 3;       // world units from the level's start position
};

// Empty when the ghost agrees with the ride, else why not.
std::optional<std::string> CheckGhost(std::span<const uint8_t> ghost, const ReportedRide& ride,
                                      const LevelGeometry& level, const RideCheckLimits& limits = {});

}  // namespace cragway::server
