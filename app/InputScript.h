#pragma once

// Timed input for a run (--input-script FILE): keys and pointer events at
// given frames, for tests and bug reports. One event a line, '#' starts a
// comment:
//   <frame> key <name>        down at that frame, up at the next
//   <frame> press <name>      down until a release
//   <frame> release <name>
//   <frame> move <x> <y>      the pointer, in screen pixels from the bottom left
//   <frame> down <x> <y>      the left button down there
//   <frame> up <x> <y>
//   <frame> click <x> <y>     move, down a frame later, up a frame after that
//   <frame> stick <x> <y>     a controller's left stick, each -1..1 (y up),
//                             held until the next stick line
// Key names: return, escape, space, left, right, up, down, tab, a letter or
// digit, joy0..joy9, a key code number, or a controller's buttons as the
// game reads them: pad_a, pad_b, pad_x, pad_y, pad_back, pad_start and the
// d-pad pad_up, pad_down, pad_left, pad_right.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class ScriptedInput;
}

namespace cragway::app {

struct InputEvent {
  enum class Kind { Press, Release, Move, Down, Up, Stick };
  Kind kind;
  int key = 0;
  engine::Vec2 at;
};

class InputScript {
 public:
  // Null with a message naming the line when the text is not a valid script.
  static std::optional<InputScript> Parse(const std::string& text, std::string& error);
  static std::optional<InputScript> Load(const std::string& path, std::string& error);

  // Hands the events of frame `frame` to the input.
  void Feed(uint64_t frame, engine::ScriptedInput& input) const;
  uint64_t lastFrame() const { return events_.empty() ? 0 : events_.rbegin()->first; }

 private:
  std::map<uint64_t, std::vector<InputEvent>> events_;
};

}  // namespace cragway::app
