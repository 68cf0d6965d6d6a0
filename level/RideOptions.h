#pragma once

// The command line's ride options: a level and vehicle to start with, the
// built-in driver, and quitting after the first ride.

#include <optional>
#include <string>

namespace cragway {

class RideOptions {
 public:
  // Checks a level and a vehicle identifier (either may be empty) against
  // the catalog; returns the reason when one is unknown.
  static std::optional<std::string> Check(const std::string& level, const std::string& vehicle);
  // Asks the loaded start-up screen to open that level with that vehicle;
  // false when no start-up screen is loaded.
  static bool RequestStart(const std::string& level, const std::string& vehicle);
  // Puts the driver, the ride report and (when CRAGWAY_UI_PREVIEW names a
  // state) the ride preview on objects kept across scene loads.
  // With `exitAfterRide` the first saved ride is printed as one JSON line on
  // standard output and the application quits.
  // `throttleOnly`: the autopilot holds the throttle and nothing else.
  static void Install(bool autopilot, bool exitAfterRide, bool throttleOnly = false);
};

}  // namespace cragway
