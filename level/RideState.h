#pragma once

// What the in-level interface shows of a ride: one value that the level
// manager keeps up to date (every frame, and at once when the ride pauses,
// finishes or ends) and the interface only reads.

#include <cstdint>

#include "core/PlayerData.h"

namespace cragway {

struct RideState {
  int32_t meters = 0;        // whole metres reached
  float progress = 0;        // metres / level length
  float ghostProgess = 0;    // the ghost's progress, -1 without a ghost
  float bestProgress = 0;    // progress of the level's best score
  int32_t coins = 0;         // coins collected in the ride
  float fuel = 1;            // remaining fuel, 0 to 1
  bool fuelLow = false;      // less than three seconds of full-throttle fuel left
  bool outOfFuel = false;    // the tank is empty while the ride goes on
  bool completed = false;    // the level counts as completed
  bool finished = false;     // the finish line was reached
  PlayerData::Score::Improvement improvement = PlayerData::Score::Improvement::None;  // once saved
  float time = 0;            // ride time, seconds
  bool go = false, stop = false;  // the pedals as the level manager read them this frame
  bool paused = false;
  bool playing = true;       // the ride has not ended
  bool racing = false;       // the clock runs
};

}  // namespace cragway
