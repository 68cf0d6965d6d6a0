/*
 * Turns the text of an input script into events keyed by frame and plays them into the scripted
 * input. Parsing goes line by line and stops at the first bad one with a message, so a script is
 * taken whole or not at all. Key taps and clicks are spread over the following frames while
 * parsing, which leaves feeding as a plain lookup. The caller has to ask for each frame in turn,
 * since events of a frame it passes over are not made up later.
 */
#include "app/InputScript.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"

namespace cragway::app {

namespace {

// Tries the names first, then a single letter or digit, then joy0 to joy9, and last a code number
// from 1 to 999. The order matters for digits: "5" is the key with the character code 53, while
// "05" gets as far as the number and gives key code 5.
std::optional<int> KeyNamed(std::string name) {
  // Makes "Return" and "RETURN" alike and gives a letter its lower-case character as code. The
  // cast is needed because tolower is undefined for negative char values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  namespace K = engine::KeyCode;
  static const std::map<std::string, int> named = {
      {"return", K::Return}, {"enter", K::Return},   {"escape", K::Escape}, {"esc", K::Escape},
      {"space", K::Space},   {"left", K::LeftArrow}, {"right", K::RightArrow}, {"up", K::UpArrow},
      {"down", K::DownArrow}, {"tab", K::Tab},
      // A controller, with the codes its buttons arrive as (the d-pad as the arrows).
      {"pad_a", K::JoystickButton0}, {"pad_b", K::JoystickButton1}, {"pad_x", K::JoystickButton2},
      {"pad_y", K::JoystickButton3}, {"pad_back", K::JoystickButton0 + 6}, {"pad_start", K::JoystickButton7},
      {"pad_up", K::UpArrow}, {"pad_down", K::DownArrow}, {"pad_left", K::LeftArrow}, {"pad_right", K::RightArrow}};
  if (auto it = named.find(name); it != named.end()) return it->second;
  if (name.size() == 1 && (std::isalnum(static_cast<unsigned char>(name[0])))) return static_cast<int>(name[0]);
  if (name.size() == 4 && name.rfind("joy", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[3])))
    return K::JoystickButton0 + (name[3] - '0');
  int code = 0;
  auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
  // The whole word must be used up, so "12x" is no key.
  if (ec == std::errc() && p == name.data() + name.size() && code > 0 && code < 1000) return code;
  return std::nullopt;
}

}  // namespace

std::optional<InputScript> InputScript::Parse(const std::string& text, std::string& error) {
  InputScript s;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so a message names the line as an editor
    // shows it.
    ++number;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string frameText, verb;
    if (!(words >> frameText)) continue;
    // Sets the message and returns the empty result, so each check below can leave in one
    // statement.
    auto fail = [&](const std::string& why) {
      error = "input script line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    uint64_t frame = 0;
    auto [p, ec] = std::from_chars(frameText.data(), frameText.data() + frameText.size(), frame);
    // An unsigned number takes no sign, so "-1" is refused here just like "10x".
    if (ec != std::errc() || p != frameText.data() + frameText.size()) return fail("'" + frameText + "' is not a frame number");
    if (!(words >> verb)) return fail("an event is missing after the frame");
    std::string extra;
    if (verb == "key" || verb == "press" || verb == "release") {
      std::string name;
      if (!(words >> name)) return fail("'" + verb + "' needs a key");
      auto key = KeyNamed(name);
      if (!key) return fail("unknown key '" + name + "'");
      if (words >> extra) return fail("unexpected '" + extra + "'");
      // Events of one frame keep the order in which lines added them: after "10 key a" and "11
      // press a", frame 11 first releases the key and then presses it again.
      if (verb != "release") s.events_[frame].push_back({InputEvent::Kind::Press, *key, {}});
      if (verb == "key") s.events_[frame + 1].push_back({InputEvent::Kind::Release, *key, {}});
      if (verb == "release") s.events_[frame].push_back({InputEvent::Kind::Release, *key, {}});
    } else if (verb == "stick") {
      float x = 0, y = 0;
      if (!(words >> x >> y)) return fail("'stick' needs two numbers x y");
      if (words >> extra) return fail("unexpected '" + extra + "'");
      // Written as a negated range so that a NaN, which fails every comparison, would be refused
      // too.
      if (!(x >= -1 && x <= 1 && y >= -1 && y <= 1)) return fail("a stick goes from -1 to 1");
      s.events_[frame].push_back({InputEvent::Kind::Stick, 0, {x, y}});
    } else if (verb == "move" || verb == "down" || verb == "up" || verb == "click") {
      float x = 0, y = 0;
      if (!(words >> x >> y)) return fail("'" + verb + "' needs two numbers x y");
      if (words >> extra) return fail("unexpected '" + extra + "'");
      if (!(x >= 0 && y >= 0 && x <= 100000 && y <= 100000)) return fail("the point is off every screen");
      const engine::Vec2 at{x, y};
      if (verb == "move" || verb == "click") s.events_[frame].push_back({InputEvent::Kind::Move, 0, at});
      if (verb == "down") s.events_[frame].push_back({InputEvent::Kind::Down, 0, at});
      if (verb == "up") s.events_[frame].push_back({InputEvent::Kind::Up, 0, at});
      if (verb == "click") {
        // A click at frame 10 ends in frame 12, which lastFrame() then reports if no later event
        // follows.
        s.events_[frame + 1].push_back({InputEvent::Kind::Down, 0, at});
        s.events_[frame + 2].push_back({InputEvent::Kind::Up, 0, at});
      }
    } else {
      return fail("unknown event '" + verb + "'");
    }
  }
  return s;
}

// Reads the file in one go and leaves the checking to Parse; an unreadable file and a bad line
// both return null with the error set.
std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
  std::ifstream f(path);
  if (!f) {
    error = "cannot read the input script '" + path + "'";
    return std::nullopt;
  }
  std::stringstream text;
  text << f.rdbuf();
  return Parse(text.str(), error);
}

void InputScript::Feed(uint64_t frame, engine::ScriptedInput& input) const {
  auto it = events_.find(frame);
  if (it == events_.end()) return;
  for (const InputEvent& e : it->second) {
    switch (e.kind) {
      case InputEvent::Kind::Press: input.Press(e.key); break;
      case InputEvent::Kind::Release: input.Release(e.key); break;
      case InputEvent::Kind::Move: input.MovePointer(e.at); break;
      // Moving first puts the pointer at the event's own point even when no move line came before.
      case InputEvent::Kind::Down: input.MovePointer(e.at); input.PointerDown(e.at); break;
      case InputEvent::Kind::Up: input.MovePointer(e.at); input.PointerUp(e.at); break;
      case InputEvent::Kind::Stick: input.SetAxis(0, e.at.x); input.SetAxis(1, e.at.y); break;
    }
  }
}

}  // namespace cragway::app
