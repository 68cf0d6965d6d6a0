// Input service: keys (KeyCode numbers), pointer, touches and controller
// axes, as seen in the current frame. A backend feeds events once per frame
// (the SDL window, or ScriptedInput in tests and bots).
#pragma once

#include <bitset>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

struct InputEvent {
  enum class Kind { KeyDown, KeyUp, PointerMove, TouchBegin, TouchMove, TouchEnd, Axis, Text, Scroll } kind;
  int code = 0;       // key code, finger id or axis index
  Vec2 position;      // pointer/touch position in screen pixels (origin bottom left)
  float value = 0;    // axis value or scroll amount
  std::string text;   // entered text
};

// Source of input events; polled at the start of every frame.
class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual void Poll(std::vector<InputEvent>& out) = 0;
};

class Input {
 public:
  static bool GetKey(int key);
  static bool GetKeyDown(int key);
  static bool GetKeyUp(int key);
  static bool anyKey();
  static bool anyKeyDown();
  static bool anyKeyUp();  // some key was released this frame
  static bool GetMouseButton(int button) { return GetKey(KeyCode::Mouse0 + button); }
  static bool GetMouseButtonDown(int button) { return GetKeyDown(KeyCode::Mouse0 + button); }
  static bool GetMouseButtonUp(int button) { return GetKeyUp(KeyCode::Mouse0 + button); }
  static Vec2 mousePosition();
  // Whether a pointer has reported a position (a move, or a press, which
  // backends send with a move) since the input state was reset. Until then
  // mousePosition() is a default, not a place the pointer is.
  static bool mousePresent();
  static float mouseScrollDelta();
  static int touchCount();
  static Touch GetTouch(int index);
  // Controller axes: 0 left x, 1 left y, 2 right x, 3 right y, 4/5 triggers; -1..1.
  // The left stick pushed past half way also holds the arrow key of its
  // direction, as the d-pad does, so whatever arrows drive the stick drives.
  static float GetAxis(int axis);
  static const std::string& inputString();

  // Installs the backend (the window does, tests do); null removes it.
  static void SetBackend(std::unique_ptr<InputBackend> backend);
  static InputBackend* backend();
  // Applies one frame's events (called by the frame loop's poll phase).
  static void BeginFrame();
  static void Reset();
};

// Backend driven by code: tests and bots press and release keys, move the
// pointer and touch. Queued events arrive at the next frame's poll.
class ScriptedInput final : public InputBackend {
 public:
  void Poll(std::vector<InputEvent>& out) override;

  void Press(int key);
  void Release(int key);
  // Down in the next frame, up in the one after.
  void Tap(int key);
  void MovePointer(Vec2 screen);
  void PointerDown(Vec2 screen, int button = 0);
  void PointerUp(Vec2 screen, int button = 0);
  void TouchBegin(int finger, Vec2 screen);
  void TouchMove(int finger, Vec2 screen);
  void TouchEnd(int finger, Vec2 screen);
  void SetAxis(int axis, float value);
  void Type(const std::string& text);

  // Installs a new scripted backend and returns it.
  static ScriptedInput& Install();

 private:
  std::vector<InputEvent> queued_;
  std::vector<InputEvent> nextFrame_;
};

}  // namespace engine
