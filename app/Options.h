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
};

// Parses argv; on a bad command line returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string UsageText();

}  // namespace cragway::app
