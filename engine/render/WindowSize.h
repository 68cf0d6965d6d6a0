// The drawable size a window really has (kept apart from the window's code:
// the X headers define names that clash with the engine's).
#pragma once

struct SDL_Window;

namespace engine {

// SDL reports the size it asked for: without a window manager a fullscreen
// toggle is never carried out, yet SDL keeps the screen's size (and keeps it
// after toggling back). On X the server's own size of the window is the
// truth, scaled like SDL's drawable for high-DPI screens; elsewhere SDL's.
void DrawableSize(SDL_Window* window, int& width, int& height);

}  // namespace engine
