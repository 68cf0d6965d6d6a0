// The sampling and playback rules of ghost tracks, apart from the vehicle
// components that drive them (so they can be exercised step by step).
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "ghosts/GhostFile.h"
#include "ghosts/GhostPosition.h"

namespace cragway {

// Writes samples: one at least every 4 fixed steps while moving, one every
// 127 steps at rest, earlier when a change would not fit in a byte.
class GhostTrackRecorder {
 public:
  // Start of the race: the chassis pose becomes the file's origin.
  void Begin(GhostFile& file, const GhostPosition& start);
  // Fixed step `frame` (1 for the first) with the chassis at `now`.
  void Step(GhostFile& file, int64_t frame, const GhostPosition& now);
  // Inserts a pause: the ghost stands still for seconds / fixedStep steps.
  static void Freeze(GhostFile& file, float seconds, float fixedStep);

  GhostPosition savedPosition;
  int64_t savedFrame = 0;
};

// Moves a ghost along a track: the pose after each sample, advanced by one
// sample-step per fixed step.
class GhostTrackPlayer {
 public:
  void Init(const GhostFile& file);
  // Fixed step `frame`; false once the track is over (the pose then stays).
  bool Step(GhostFile& file, int64_t frame);

  GhostPosition savedPosition;
  int64_t savedFrame = 0;
  engine::Vec3 restoredPosition;
  float restoredRotation = 0;
  engine::Vec3 stepPosition;
  float stepRotation = 0;
};

}  // namespace cragway
