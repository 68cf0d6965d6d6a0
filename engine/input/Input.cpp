/*
 * Turns one frame's input events into state that game code can query until the next frame.
 * InputSystem calls BeginFrame, which clears the per-frame edges, polls the backend, applies the
 * events in order and then derives arrow keys from the left stick. The getters read the same
 * single State and change nothing. ScriptedInput is a backend fed by code: its methods queue
 * events and Poll hands them over.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <map>

#include "engine/core/Runtime.h"
#include "engine/input/Register.h"

namespace engine {
namespace {

// The left stick pushed past half way in a direction holds that arrow key,
// as the d-pad does, until it comes back under the release point; the two
// points apart keep a stick resting near the edge from chattering.
constexpr float kStickPress = 0.5f, kStickRelease = 0.35f;
// The order must match push in BeginFrame; State::stick uses the same direction numbers.
constexpr int kStickArrows[4] = {KeyCode::RightArrow, KeyCode::LeftArrow, KeyCode::UpArrow, KeyCode::DownArrow};

// held is what GetKey reports, and stays set while either keys or stick holds a code. Keeping the
// two sources apart lets one let go without ending a press the other still holds. down and up last
// one frame.
struct State {
  std::bitset<KeyCode::MaxKeyCode> held, down, up;
  std::bitset<KeyCode::MaxKeyCode> keys;  // held by key events (keyboard, buttons, d-pad)
  bool stick[4] = {};                      // arrows held by the stick, in kStickArrows order
  Vec2 pointer;
  bool pointerPresent = false;
  float scroll = 0;
  std::map<int, Touch> touches;  // by finger id
  std::vector<int> endedTouches;
  float axes[8] = {};
  std::string text;
  std::unique_ptr<InputBackend> backend;
  std::vector<InputEvent> events;
};

State& S() {
  static State s;
  return s;
}

// Accepts 1 to 511. The bitsets hold 512 bits and operator[] does not check its index, so key
// numbers from callers and events pass through here first.
bool ValidKey(int k) { return k > 0 && k < KeyCode::MaxKeyCode; }

// Polls input first thing in every frame.
class InputSystem final : public System {
 public:
  int order() const override { return -100; }
  void OnPoll() override { Input::BeginFrame(); }
  void OnReset() override { Input::Reset(); }
};

}  // namespace

void RegisterInputSystem() {
  Runtime::RegisterSystem([] { return std::make_unique<InputSystem>(); });
}

bool Input::GetKey(int key) { return ValidKey(key) && S().held[static_cast<size_t>(key)]; }
bool Input::GetKeyDown(int key) { return ValidKey(key) && S().down[static_cast<size_t>(key)]; }
bool Input::GetKeyUp(int key) { return ValidKey(key) && S().up[static_cast<size_t>(key)]; }
bool Input::anyKey() { return S().held.any(); }
bool Input::anyKeyDown() { return S().down.any(); }
bool Input::anyKeyUp() { return S().up.any(); }
Vec2 Input::mousePosition() { return S().pointer; }
bool Input::mousePresent() { return S().pointerPresent; }
float Input::mouseScrollDelta() { return S().scroll; }
int Input::touchCount() { return static_cast<int>(S().touches.size()); }

// Counts touches in order of finger id, so an index can shift when another finger begins or
// leaves; follow a finger by fingerId. An index out of range gives a default Touch, whose phase is
// Began.
Touch Input::GetTouch(int index) {
  auto& t = S().touches;
  if (index < 0 || index >= static_cast<int>(t.size())) return {};
  auto it = t.begin();
  std::advance(it, index);
  return it->second;
}

float Input::GetAxis(int axis) { return axis >= 0 && axis < 8 ? S().axes[axis] : 0.0f; }
const std::string& Input::inputString() { return S().text; }

// Takes ownership and destroys the previous backend. Keys and touches already recorded stay until
// events or Reset change them.
void Input::SetBackend(std::unique_ptr<InputBackend> backend) { S().backend = std::move(backend); }
InputBackend* Input::backend() { return S().backend.get(); }

void Input::BeginFrame() {
  State& s = S();
  s.down.reset();
  s.up.reset();
  s.scroll = 0;
  s.text.clear();
  // A finger that lifted last frame was kept through that frame so that its Ended phase could be
  // seen.
  for (int id : s.endedTouches) s.touches.erase(id);
  s.endedTouches.clear();
  for (auto& [id, t] : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  s.events.clear();
  if (s.backend) s.backend->Poll(s.events);
  for (const InputEvent& e : s.events) {
    switch (e.kind) {
      case InputEvent::Kind::KeyDown:
        if (ValidKey(e.code) && !s.keys[static_cast<size_t>(e.code)]) {
          s.keys.set(static_cast<size_t>(e.code));
          if (!s.held[static_cast<size_t>(e.code)]) {
            s.held.set(static_cast<size_t>(e.code));
            s.down.set(static_cast<size_t>(e.code));
          }
        }
        break;
      case InputEvent::Kind::KeyUp:
        if (ValidKey(e.code) && s.keys[static_cast<size_t>(e.code)]) {
          s.keys.reset(static_cast<size_t>(e.code));
          // Releasing an arrow key while the stick still holds that direction leaves it held, with
          // no up edge; the stick loop below releases it later.
          const int* arrow = std::find(std::begin(kStickArrows), std::end(kStickArrows), e.code);
          const bool stickHolds = arrow != std::end(kStickArrows) && s.stick[arrow - std::begin(kStickArrows)];
          if (!stickHolds) {
            s.held.reset(static_cast<size_t>(e.code));
            s.up.set(static_cast<size_t>(e.code));
          }
        }
        break;
      case InputEvent::Kind::PointerMove:
        s.pointer = e.position;
        s.pointerPresent = true;
        break;
      case InputEvent::Kind::Scroll: s.scroll += e.value; break;
      case InputEvent::Kind::TouchBegin: s.touches[e.code] = {e.code, e.position, {}, TouchPhase::Began}; break;
      case InputEvent::Kind::TouchMove: {
        auto& t = s.touches[e.code];
        t.fingerId = e.code;
        t.deltaPosition = e.position - t.position;
        t.position = e.position;
        // A touch that begins and moves within one poll must still report Began.
        if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
        break;
      }
      case InputEvent::Kind::TouchEnd: {
        auto& t = s.touches[e.code];
        t.fingerId = e.code;
        t.position = e.position;
        t.phase = TouchPhase::Ended;
        s.endedTouches.push_back(e.code);
        break;
      }
      case InputEvent::Kind::Axis:
        if (e.code >= 0 && e.code < 8) s.axes[e.code] = std::clamp(e.value, -1.0f, 1.0f);
        break;
      case InputEvent::Kind::Text: s.text += e.text; break;
    }
  }
  // Runs after the events, so only the frame's final axis values count. With x at 0.6, push is 0.6
  // for right and -0.6 for left, and RightArrow goes down. At 0.4 it stays held; at 0.3 it is
  // released unless a key event holds it too.
  const float push[4] = {s.axes[0], -s.axes[0], s.axes[1], -s.axes[1]};
  for (int d = 0; d < 4; ++d) {
    const size_t code = static_cast<size_t>(kStickArrows[d]);
    if (!s.stick[d] && push[d] >= kStickPress) {
      s.stick[d] = true;
      if (!s.held[code]) {
        s.held.set(code);
        s.down.set(code);
      }
    } else if (s.stick[d] && push[d] < kStickRelease) {
      s.stick[d] = false;
      if (!s.keys[code]) {
        s.held.reset(code);
        s.up.set(code);
      }
    }
  }
}

// Forgets held keys without raising up edges, and keeps the backend. A key still physically down
// reads as released until its next KeyDown, because BeginFrame ignores the KeyUp of a key not in
// keys.
void Input::Reset() {
  State& s = S();
  s.held.reset();
  s.down.reset();
  s.up.reset();
  s.keys.reset();
  std::fill(std::begin(s.stick), std::end(s.stick), false);
  s.pointer = {};
  s.pointerPresent = false;
  s.scroll = 0;
  s.touches.clear();
  s.endedTouches.clear();
  std::fill(std::begin(s.axes), std::end(s.axes), 0.0f);
  s.text.clear();
  s.events.clear();
}

// ---- ScriptedInput ----

void ScriptedInput::Poll(std::vector<InputEvent>& out) {
  out.insert(out.end(), queued_.begin(), queued_.end());
  // Tap's releases become the first events of the next poll. A moved-from vector has no specified
  // contents, hence the clear.
  queued_ = std::move(nextFrame_);
  nextFrame_.clear();
}

void ScriptedInput::Press(int key) { queued_.push_back({InputEvent::Kind::KeyDown, key}); }
void ScriptedInput::Release(int key) { queued_.push_back({InputEvent::Kind::KeyUp, key}); }
// Both events in one poll would leave held false before anything reads it, so the release waits a
// poll.
void ScriptedInput::Tap(int key) {
  queued_.push_back({InputEvent::Kind::KeyDown, key});
  nextFrame_.push_back({InputEvent::Kind::KeyUp, key});
}
void ScriptedInput::MovePointer(Vec2 p) { queued_.push_back({InputEvent::Kind::PointerMove, 0, p}); }
void ScriptedInput::PointerDown(Vec2 p, int button) {
  // The move goes first so that the pointer is already at p when the press is applied.
  MovePointer(p);
  queued_.push_back({InputEvent::Kind::KeyDown, KeyCode::Mouse0 + button, p});
}
void ScriptedInput::PointerUp(Vec2 p, int button) {
  MovePointer(p);
  queued_.push_back({InputEvent::Kind::KeyUp, KeyCode::Mouse0 + button, p});
}
void ScriptedInput::TouchBegin(int f, Vec2 p) { queued_.push_back({InputEvent::Kind::TouchBegin, f, p}); }
void ScriptedInput::TouchMove(int f, Vec2 p) { queued_.push_back({InputEvent::Kind::TouchMove, f, p}); }
void ScriptedInput::TouchEnd(int f, Vec2 p) { queued_.push_back({InputEvent::Kind::TouchEnd, f, p}); }
void ScriptedInput::SetAxis(int axis, float v) { queued_.push_back({InputEvent::Kind::Axis, axis, {}, v}); }
void ScriptedInput::Type(const std::string& text) {
  InputEvent e{InputEvent::Kind::Text};
  e.text = text;
  queued_.push_back(e);
}

// Input owns the backend, so the reference dangles once SetBackend replaces it.
ScriptedInput& ScriptedInput::Install() {
  auto s = std::make_unique<ScriptedInput>();
  ScriptedInput& ref = *s;
  Input::SetBackend(std::move(s));
  return ref;
}

}  // namespace engine
