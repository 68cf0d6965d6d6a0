// IKeyListener: a component that takes keyboard, remote-control or
// controller keys itself. A screen offers each key that goes down to the
// listeners of its topmost panels (FocusKeeper::RouteKeyDown); OnKeyDown
// reads the key state and returns true when it handled the key that went
// down in this frame, which keeps the key from the listeners after it and
// from the panels below.
#pragma once

namespace engine {

class IKeyListener {
 public:
  virtual ~IKeyListener() = default;
  virtual bool OnKeyDown() = 0;
};

}  // namespace engine
