// Saving what the window showed last as a PNG file.
#pragma once

#include <string>

namespace engine {

class ScreenCapture {
 public:
  // Writes the last drawn frame (window or hidden window) to `path`. False
  // with `error` set when there is no GL context or the file cannot be written.
  static bool SaveLastFrame(const std::string& path, std::string& error);
};

}  // namespace engine
