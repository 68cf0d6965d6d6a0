// The game window: an SDL window with an OpenGL 3.3 core context, which
// installs the GL render device and the SDL input backend. Lives in
// engine/render because the context it owns is the renderer's.
//
// F11 and Alt+Return toggle fullscreen; focus changes and minimising become
// Application::NotifyFocus / NotifyPause; the close button asks the
// application to quit. A hidden window gives headless runs a GL context for
// pictures and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

struct WindowSettings {
  std::string title = "Cragway";
  int width = 1280, height = 720;  // in screen coordinates; the drawable may be larger (high DPI)
  bool fullscreen = false;
  bool vsync = true;
  bool hidden = false;  // no visible window (headless pictures, tests)
  // The last shown frame stays readable (ScreenCapture, Texture2D::ReadPixels
  // of the screen), at the cost of a copy of every frame. A hidden window's
  // frames always are; a shown window's otherwise go straight into it.
  bool keepLastFrame = false;
  bool installInput = true;
};

class Window {
 public:
  // Opens the window (one at a time) and makes it current. Null with
  // `error` set when SDL or OpenGL cannot start.
  static Window* Open(const WindowSettings& settings, std::string& error);
  // A hidden window for GL work without a visible one; reuses an open window.
  static Window* OpenHidden(int width, int height, std::string& error);
  static void Close();
  static Window* instance();
  // A modal error box (works before any window is open); false when no
  // display can show it.
  static bool ShowError(const std::string& title, const std::string& message);

  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool hidden() const;
  bool fullscreen() const;
  void ToggleFullscreen();
  // Called with the new state after every change of fullscreen (the keys'
  // or the game's), so the game can keep the player's choice.
  using FullscreenListener = std::function<void(bool fullscreen)>;
  static void SetFullscreenListener(FullscreenListener listener);
  int drawableWidth() const;
  int drawableHeight() const;
  // Resizes a hidden window's drawable (tests and pictures of a given size).
  void SetSize(int width, int height);

  // Waits as Application::targetFrameRate asks (vsync does the waiting when
  // the rate follows the display) and returns the real seconds since the
  // previous call.
  double WaitNextFrame();

  // Handles window events (focus, minimise, resize, close, fullscreen keys).
  // Returns true when the event was the window's alone. `sdlEvent` points to
  // an SDL_Event.
  bool HandleEvent(const void* sdlEvent);

 private:
  Window();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint32_t closeRequestedAt_ = 0;  // SDL ticks of the last close of the window; 0: none
};

}  // namespace engine
