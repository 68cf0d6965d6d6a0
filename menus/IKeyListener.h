#pragma once

// A component that takes keyboard, remote-control or controller keys. The
// menu asks the listeners of its topmost panel first; OnKeyDown reads the
// key state itself and returns true when it handled the key that went down
// in this frame. The interface is the UI toolkit's, so the ride's panels
// route keys the same way.

#include "engine/ui/KeyListener.h"

namespace cragway {

using IKeyListener = engine::IKeyListener;

}  // namespace cragway
