/*
 * Turns SDL's event queue into InputEvents. Poll drains the queue, offers each event to the window
 * hook and passes those it does not claim to Translate, which maps key and button codes, converts
 * positions to drawable pixels and appends to the caller's list. The maps of open controllers and
 * touching fingers persist between polls, because later events refer to them by SDL's ids.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include <cmath>

#include "engine/core/Log.h"

namespace engine {

namespace {
// Position in drawable pixels with the origin at the bottom left.
Vec2 ToScreen(uint32_t windowId, float x, float y) {
  SDL_Window* w = SDL_GetWindowFromID(windowId);
  if (!w) return {x, y};
  int ww = 1, wh = 1, dw = 1, dh = 1;
  SDL_GetWindowSize(w, &ww, &wh);
  SDL_GL_GetDrawableSize(w, &dw, &dh);
  // Mouse positions come in window units from the top left, and a high-DPI drawable has more
  // pixels than that. In an 800x600 window with a 1600x1200 drawable, (100, 50) becomes (200, 1200
  // - 100) = (200, 1100).
  float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
  float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
  return {x * sx, static_cast<float>(dh) - y * sy};
}

// Scales 0..1 coordinates to the drawable and flips y: (0.25, 0.25) on 1600x1200 gives (400, 900).
// With no focused window the size stays 1x1, so the result remains normalised.
Vec2 TouchToScreen(float nx, float ny) {
  // Touch coordinates are normalised to the touched window; use the focused one.
  SDL_Window* w = SDL_GetMouseFocus();
  if (!w) w = SDL_GetKeyboardFocus();
  int dw = 1, dh = 1;
  if (w) SDL_GL_GetDrawableSize(w, &dw, &dh);
  return {nx * static_cast<float>(dw), (1.0f - ny) * static_cast<float>(dh)};
}

// The int16 range is lopsided, so each side has its own divisor; both ends then reach exactly -1
// and 1.
float Axis(int16_t v) { return v < 0 ? static_cast<float>(v) / 32768.0f : static_cast<float>(v) / 32767.0f; }
}  // namespace

// A failure here is only logged, since keyboard, mouse and touch work without controllers.
// Controllers are opened later, when Translate sees their added events.
SdlInput::SdlInput(WindowHook windowHook) : hook_(std::move(windowHook)) {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    Log::Warning(std::string("Game controllers unavailable: ") + SDL_GetError());
}

SdlInput::~SdlInput() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
}

// Returns a KeyCode number, or 0 for a key the game has no code for. SDL's codes for letters and
// digits are already lower-case ASCII and pass unchanged.
int SdlInput::MapKey(int32_t k) {
  if (k >= 'a' && k <= 'z') return k;
  if (k >= '0' && k <= '9') return k;
  switch (k) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: return 13;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_DELETE: return 127;
    case SDLK_KP_0: return 256;
    case SDLK_KP_1: return 257;
    case SDLK_KP_2: return 258;
    case SDLK_KP_3: return 259;
    case SDLK_KP_4: return 260;
    case SDLK_KP_5: return 261;
    case SDLK_KP_6: return 262;
    case SDLK_KP_7: return 263;
    case SDLK_KP_8: return 264;
    case SDLK_KP_9: return 265;
    case SDLK_KP_PERIOD: return 266;
    case SDLK_KP_DIVIDE: return 267;
    case SDLK_KP_MULTIPLY: return 268;
    case SDLK_KP_MINUS: return 269;
    case SDLK_KP_PLUS: return 270;
    case SDLK_KP_ENTER: return 271;
    case SDLK_KP_EQUALS: return 272;
    case SDLK_UP: return 273;
    case SDLK_DOWN: return 274;
    case SDLK_RIGHT: return 275;
    case SDLK_LEFT: return 276;
    case SDLK_INSERT: return 277;
    case SDLK_HOME: return 278;
    case SDLK_END: return 279;
    case SDLK_PAGEUP: return 280;
    case SDLK_PAGEDOWN: return 281;
    case SDLK_RSHIFT: return 303;
    case SDLK_LSHIFT: return 304;
    case SDLK_RCTRL: return 305;
    case SDLK_LCTRL: return 306;
    case SDLK_RALT: return 307;
    case SDLK_LALT: return 308;
    case SDLK_MENU: return 319;
    default: break;
  }
  // SDL's codes for F1 to F12 and F13 to F15 are two separate runs, so each needs its own base:
  // F12 gives 293 and F13 gives 294.
  if (k >= SDLK_F1 && k <= SDLK_F12) return 282 + (k - SDLK_F1);
  if (k >= SDLK_F13 && k <= SDLK_F15) return 294 + (k - SDLK_F13);
  // Remaining printable ASCII (punctuation) keeps its code.
  if (k > 32 && k < 127) return k;
  return 0;
}

// The d-pad returns the arrow key codes, so game code reads it as a keyboard. Unmapped buttons
// give 0, which callers drop.
int SdlInput::MapControllerButton(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return 330;
    case SDL_CONTROLLER_BUTTON_B: return 331;
    case SDL_CONTROLLER_BUTTON_X: return 332;
    case SDL_CONTROLLER_BUTTON_Y: return 333;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 334;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 335;
    case SDL_CONTROLLER_BUTTON_BACK: return 336;
    case SDL_CONTROLLER_BUTTON_START: return 337;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 338;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 339;
    case SDL_CONTROLLER_BUTTON_GUIDE: return 340;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 273;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 274;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 275;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 276;
    default: return 0;
  }
}

// Replaces SDL's 64-bit finger id with a small number, kept while the finger is down. If fingers 0
// and 1 are down and 0 lifts, the next one gets 2; numbering restarts at 0 only when none remain,
// so no number in use is given out twice.
int SdlInput::FingerId(int64_t f) {
  auto it = fingers_.find(f);
  if (it != fingers_.end()) return it->second;
  return fingers_[f] = nextFinger_++;
}

void SdlInput::Translate(const void* raw, std::vector<InputEvent>& out) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  using K = InputEvent::Kind;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // SDL repeats KEYDOWN while a key is held; only the first is a press.
      if (e.type == SDL_KEYDOWN && e.key.repeat) break;
      int code = MapKey(e.key.keysym.sym);
      if (code) out.push_back({e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp, code});
      break;
    }
    case SDL_TEXTINPUT: {
      InputEvent t{K::Text};
      t.text = e.text.text;
      out.push_back(t);
      break;
    }
    case SDL_MOUSEMOTION:
      out.push_back({K::PointerMove, 0, ToScreen(e.motion.windowID, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL orders buttons left, middle, right, while KeyCode has left, right, middle. Other
      // buttons give -1 and send only the move.
      int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      Vec2 p = ToScreen(e.button.windowID, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      out.push_back({K::PointerMove, 0, p});
      if (button >= 0) out.push_back({e.type == SDL_MOUSEBUTTONDOWN ? K::KeyDown : K::KeyUp, KeyCode::Mouse0 + button, p});
      break;
    }
    case SDL_MOUSEWHEEL: {
      InputEvent s{K::Scroll};
      s.value = e.wheel.preciseY;
      out.push_back(s);
      break;
    }
    case SDL_FINGERDOWN:
      out.push_back({K::TouchBegin, FingerId(e.tfinger.fingerId), TouchToScreen(e.tfinger.x, e.tfinger.y)});
      break;
    case SDL_FINGERMOTION:
      out.push_back({K::TouchMove, FingerId(e.tfinger.fingerId), TouchToScreen(e.tfinger.x, e.tfinger.y)});
      break;
    case SDL_FINGERUP:
      // FingerId must run before the erase, or it would hand the lifted finger a new number.
      out.push_back({K::TouchEnd, FingerId(e.tfinger.fingerId), TouchToScreen(e.tfinger.x, e.tfinger.y)});
      fingers_.erase(e.tfinger.fingerId);
      if (fingers_.empty()) nextFinger_ = 0;
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        // The added event carries a device index, the removed event an instance id, so the map is
        // keyed by instance id.
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        // SDL counts opens of the same controller; this close gives back the extra one and leaves
        // the stored handle open.
        if (controllers_.count(id)) SDL_GameControllerClose(c);
        else {
          controllers_[id] = c;
          Log::Info(std::string("Controller connected: ") + (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
        }
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
        controllers_.erase(it);
        // Nothing stays pressed or tilted from a controller that is gone.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
          if (int code = MapControllerButton(b)) out.push_back({K::KeyUp, code});
        // Covers both sticks and both triggers. Zeroing the left stick also makes BeginFrame
        // release any arrow it held.
        for (int a = 0; a < 6; ++a) out.push_back({K::Axis, a, {}, 0});
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (int code = MapControllerButton(e.cbutton.button))
        out.push_back({e.type == SDL_CONTROLLERBUTTONDOWN ? K::KeyDown : K::KeyUp, code});
      break;
    case SDL_CONTROLLERAXISMOTION: {
      float v = Axis(e.caxis.value);
      int axis = -1;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: axis = 0; break;
        // SDL's stick y grows downwards; negated, up is positive, as BeginFrame expects for
        // UpArrow.
        case SDL_CONTROLLER_AXIS_LEFTY: axis = 1; v = -v; break;
        case SDL_CONTROLLER_AXIS_RIGHTX: axis = 2; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: axis = 3; v = -v; break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: axis = 4; break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: axis = 5; break;
        default: break;
      }
      // A small dead zone keeps resting sticks at exactly zero.
      if (axis >= 0) out.push_back({K::Axis, axis, {}, std::fabs(v) < 0.12f ? 0.0f : v});
      break;
    }
    default: break;
  }
}

void SdlInput::Poll(std::vector<InputEvent>& out) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // A hook that returns true keeps the event from the game. If it takes a key's release but not
    // its press, that key stays held in Input.
    if (hook_ && hook_(&e)) continue;
    Translate(&e, out);
  }
}

}  // namespace engine
