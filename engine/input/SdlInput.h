// Input backend over SDL events: keyboard, mouse (screen pixels of the
// drawable, origin bottom left), touch, text and game controllers (SDL's
// controller database, hot-plugged). Key codes follow KeyCode.h; controller
// buttons are 330 + the button (A 330, B 331, X 332, Y 333, left/right
// shoulder 334/335, back 336, start 337, stick clicks 338/339, guide 340);
// the D-pad also presses the arrow keys so that menus can be driven with it.
// Axes: 0/1 left stick (y up), 2/3 right stick, 4/5 triggers (0..1).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/input/Input.h"

namespace engine {

class SdlInput final : public InputBackend {
 public:
  // `windowHook` sees every event first (window events, fullscreen keys);
  // when it returns true the event goes no further.
  using WindowHook = std::function<bool(const void* sdlEvent)>;
  explicit SdlInput(WindowHook windowHook = {});
  ~SdlInput() override;

  void Poll(std::vector<InputEvent>& out) override;
  // Turns one SDL event into input events (for tests and the poll loop).
  void Translate(const void* sdlEvent, std::vector<InputEvent>& out);

  // KeyCode number of an SDL key code; 0 when the key has none.
  static int MapKey(int32_t sdlKey);
  // KeyCode of an SDL game-controller button; 0 when none.
  static int MapControllerButton(int sdlButton);

 private:
  int FingerId(int64_t sdlFinger);
  WindowHook hook_;
  std::map<int32_t, void*> controllers_;  // instance id -> SDL_GameController*
  std::map<int64_t, int> fingers_;
  int nextFinger_ = 0;
};

}  // namespace engine
