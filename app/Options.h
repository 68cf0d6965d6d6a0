// Command line of the cragway executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cragway::app {

struct Options {
  bool headless = false;
  bool help = false;
  bool dumpProfile = false;  // print the stored profile and settings as JSON, then exit
  uint64_t frames = 0;  // 0: until quit
  std::string scene;    // empty: the start-up scene
  std::string dataDir;
  std::string cacheDir;
  std::string screenshot;  // PNG of the last frame, written at exit
  std::string level;       // start this level after start-up (catalog identifier)
  std::string vehicle;     // drive this vehicle (identifier)
  bool autopilot = false;  // the built-in driver works the pedals
  bool throttleOnly = false;  // --autopilot=throttle: it only holds the throttle
  std::string inputScript;  // timed key and pointer events
  int width = 1280, height = 720;  // the window (or the headless picture)
  bool exitAfterRide = false;  // quit once the first ride is over and saved, printing its result
  std::string service;     // online service address, or "default"; empty: the stored setting
  std::string serviceCa;   // extra CA file for that service
  bool offline = false;    // no online service at all
  bool tv = false;         // the big picture mode (large text, remote-control rules)
  std::string url;         // a cragway: address the game was opened with (an invitation)
};

// Whether an argument is an address of the game's own scheme ("cragway:").
bool IsGameAddress(const std::string& arg);

// Parses argv; on a bad command line returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string UsageText();

}  // namespace cragway::app
