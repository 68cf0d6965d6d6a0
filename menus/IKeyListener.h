#pragma once

// A component that takes keyboard, remote-control or controller keys. The
// menu asks the listeners of its topmost panel first; OnKeyDown reads the
// key state itself and returns true when it handled the key that went down
// in this frame.

namespace cragway {

class IKeyListener {
 public:
  virtual ~IKeyListener() = default;
  virtual bool OnKeyDown() = 0;
};

}  // namespace cragway
