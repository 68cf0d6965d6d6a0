/*
 * Gives a window's drawable size in pixels, on X11 corrected by asking the X server for the
 * window's real size, which SDL may not know yet.
 */
#include "engine/render/WindowSize.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define ENGINE_WINDOW_X11 1
#endif

namespace engine {

void DrawableSize(SDL_Window* window, int& width, int& height) {
  SDL_GL_GetDrawableSize(window, &width, &height);
#ifdef ENGINE_WINDOW_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XWindowAttributes a;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) || a.width <= 0 || a.height <= 0) return;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  // width / ww is the number of pixels per window unit. With a real width of 1920 and SDL still at
  // 1280 for both, 1920 * 1280 / 1280 = 1920.
  width = ww > 0 ? static_cast<int>(static_cast<long>(a.width) * width / ww) : a.width;
  height = wh > 0 ? static_cast<int>(static_cast<long>(a.height) * height / wh) : a.height;
#endif
}

}  // namespace engine
