/*
 * Owns the one game window, its OpenGL context and the GL render device, and ties them to Screen,
 * Input and Application. Open builds the parts in order and publishes the window in g_window only
 * once the device has started; Close removes the input backend and then frees the window with its
 * parts. The drawable size reaches Screen through UpdateScreen, called where the size may have
 * changed. WaitNextFrame is meant to run once per frame, since it paces frames and measures the
 * time between its calls.
 */
#include "engine/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/SdlInput.h"
#include "engine/render/Camera.h"
#include "engine/render/WindowSize.h"
#include "engine/render/gl/GlDevice.h"

namespace engine {

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<gl::GlDevice> device;
  bool hidden = false;
  bool fullscreen = false;
  bool vsync = true;
  int hiddenW = 0, hiddenH = 0;
  int followFrames = 0;  // frames left in which the screen follows the window's real size
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  // Declared after last because its initial value is copied from it; members are initialised in
  // declaration order.
  std::chrono::steady_clock::time_point nextDue = last;
};

namespace {
std::unique_ptr<Window> g_window;
Window::FullscreenListener g_fullscreenListener;

void UpdateScreen(Window& w) { Screen::SetSize(w.drawableWidth(), w.drawableHeight()); }


}  // namespace

Window::Window() : impl_(std::make_unique<Impl>()) {}

Window::~Window() {
  // The device is uninstalled before it is freed, so that RenderDevice::current no longer hands it
  // out, and freed while its GL context still exists. The checks cover a window that Open gave up
  // halfway.
  if (impl_->device) {
    RenderDevice::Install(nullptr);
    impl_->device.reset();
  }
  if (impl_->context) SDL_GL_DeleteContext(impl_->context);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
}

bool Window::ShowError(const std::string& title, const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(),
                                  instance() ? instance()->impl_->window : nullptr) == 0;
}

Window* Window::instance() { return g_window.get(); }

Window* Window::Open(const WindowSettings& s, std::string& error) {
  if (g_window) {
    error = "a window is already open";
    return nullptr;
  }
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL video could not start: ") + SDL_GetError();
    return nullptr;
  }
  // SDL reads these attributes when the window and context are created, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= s.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
  if (s.fullscreen && !s.hidden) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Until the move into g_window this local owns everything, so each early return below tears down
  // what was built so far.
  std::unique_ptr<Window> w(new Window());
  Impl& d = *w->impl_;
  d.hidden = s.hidden;
  d.fullscreen = s.fullscreen && !s.hidden;
  d.vsync = s.vsync;
  d.window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(s.width, 1),
                              std::max(s.height, 1), flags);
  if (!d.window) {
    error = std::string("the window could not be created: ") + SDL_GetError();
    return nullptr;
  }
  d.context = SDL_GL_CreateContext(d.window);
  if (!d.context) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(d.window, d.context);
  // Adaptive vsync when offered, else plain vsync.
  if (!s.hidden && s.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (s.hidden || !s.vsync) SDL_GL_SetSwapInterval(0);
  // Copied for the swap callback, which outlives this call inside the device. For a hidden window
  // the callback shows nothing.
  SDL_Window* sdlw = d.window;
  bool hidden = s.hidden;
  const gl::FrameTarget frames =
      s.hidden ? gl::FrameTarget::Offscreen : s.keepLastFrame ? gl::FrameTarget::OffscreenShown : gl::FrameTarget::Window;
  d.device = std::make_unique<gl::GlDevice>([sdlw, hidden] {
    if (!hidden) SDL_GL_SwapWindow(sdlw);
  }, frames);
  if (!d.device->Init(error)) return nullptr;
  // Must be set before UpdateScreen, because a hidden window reports these sizes as its drawable
  // size.
  if (s.hidden) {
    d.hiddenW = std::max(s.width, 1);
    d.hiddenH = std::max(s.height, 1);
  }
  RenderDevice::Install(d.device.get());
  g_window = std::move(w);
  UpdateScreen(*g_window);
  if (s.installInput && !s.hidden) {
    // The callback holds a bare pointer to the window, so Close has to remove this backend before
    // it frees the window.
    Window* self = g_window.get();
    Input::SetBackend(std::make_unique<SdlInput>([self](const void* e) { return self->HandleEvent(e); }));
  }
  Log::Info("Renderer: " + g_window->impl_->device->description());
  return g_window.get();
}

Window* Window::OpenHidden(int width, int height, std::string& error) {
  // An open window is returned as it is, whatever its size and whether hidden or shown.
  if (g_window) return g_window.get();
  WindowSettings s;
  s.hidden = true;
  s.width = width;
  s.height = height;
  s.installInput = false;
  return Open(s, error);
}

void Window::Close() {
  if (!g_window) return;
  // Only the SDL backend, which points at this window, is removed; a backend of another kind stays
  // in place.
  if (dynamic_cast<SdlInput*>(Input::backend())) Input::SetBackend(nullptr);
  g_window.reset();
}

bool Window::hidden() const { return impl_->hidden; }
bool Window::fullscreen() const { return impl_->fullscreen; }

void Window::ToggleFullscreen() {
  if (impl_->hidden) return;
  impl_->fullscreen = !impl_->fullscreen;
  SDL_SetWindowFullscreen(impl_->window, impl_->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  UpdateScreen(*this);
  // A window manager carries the change out later, maybe without an event
  // SDL passes on: the screen follows the real size for two seconds.
  impl_->followFrames = 120;
  if (g_fullscreenListener) g_fullscreenListener(impl_->fullscreen);
}

void Window::SetFullscreenListener(FullscreenListener listener) { g_fullscreenListener = std::move(listener); }

int Window::drawableWidth() const {
  if (impl_->hidden) return impl_->hiddenW;
  int w = 1, h = 1;
  DrawableSize(impl_->window, w, h);
  return w;
}

int Window::drawableHeight() const {
  if (impl_->hidden) return impl_->hiddenH;
  int w = 1, h = 1;
  DrawableSize(impl_->window, w, h);
  return h;
}

void Window::SetSize(int width, int height) {
  // A hidden window's size is just two numbers, clamped to 1..8192, so 0 becomes 1. A shown window
  // gets the size in screen coordinates, and its drawable may be larger.
  if (impl_->hidden) {
    impl_->hiddenW = std::clamp(width, 1, 8192);
    impl_->hiddenH = std::clamp(height, 1, 8192);
  } else {
    SDL_SetWindowSize(impl_->window, width, height);
  }
  UpdateScreen(*this);
}

double Window::WaitNextFrame() {
  using Clock = std::chrono::steady_clock;
  if (impl_->followFrames > 0 && !impl_->hidden) {
    --impl_->followFrames;
    const int w = drawableWidth(), h = drawableHeight();
    if (w != Screen::width() || h != Screen::height()) UpdateScreen(*this);
  }
  int fps = Application::targetFrameRate();
  if (fps > 0) {
    // Sleep most of the wait, then spin the last bit for an even pace.
    auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    Impl& d = *impl_;
    // Counting on from the previous due time instead of from now keeps small delays from adding
    // up. At 50 fps the period is 20 ms: due at 100 ms and woken at 103, the next frame is still
    // due at 120. If by then it is already 200, 120 lies before 180, so the due time becomes 200
    // and this frame goes on at once.
    d.nextDue += period;
    auto now = Clock::now();
    if (d.nextDue < now - period) d.nextDue = now;  // fell far behind: do not rush to catch up
    while (Clock::now() + std::chrono::milliseconds(2) < d.nextDue) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (Clock::now() < d.nextDue) std::this_thread::yield();
  }
  auto now = Clock::now();
  double dt = std::chrono::duration<double>(now - impl_->last).count();
  impl_->last = now;
  return dt;
}

bool Window::HandleEvent(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  switch (e.type) {
    case SDL_QUIT:
      // Closing the last window also sends a quit, right after the close
      // that was already put to the game; any other quit (a signal) ends it.
      if (closeRequestedAt_ == 0 || SDL_GetTicks() - closeRequestedAt_ > 1000) Application::Quit(0);
      closeRequestedAt_ = 0;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Application::NotifyFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Application::NotifyFocus(false); break;
        case SDL_WINDOWEVENT_MINIMIZED: Application::NotifyPause(true); break;
        // Both end the pause that minimising began, and the size may differ from before, so it is
        // read again.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: Application::NotifyPause(false); UpdateScreen(*this); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: UpdateScreen(*this); break;
        case SDL_WINDOWEVENT_CLOSE:
          closeRequestedAt_ = SDL_GetTicks() | 1;  // never 0
          Application::RequestQuit();
          break;
        default: break;
      }
      return true;
    case SDL_KEYDOWN:
      // Key repeats are skipped so that holding F11 toggles once. Keys not used here return false,
      // which leaves them to the caller.
      if (!e.key.repeat && (e.key.keysym.sym == SDLK_F11 ||
                            (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
        ToggleFullscreen();
        return true;
      }
      return false;
    default: return false;
  }
}

}  // namespace engine
