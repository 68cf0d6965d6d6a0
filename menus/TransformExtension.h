#pragma once

// Helpers on an object's transform that the menus share.

#include "engine/core/Transform.h"

namespace cragway {

class TransformExtension {
 public:
  // Destroys every child object of `transform` at the end of the frame.
  // They are hidden at once, so that rows built in the same frame are the
  // only ones laid out and shown.
  static void DestroyChildren(engine::Transform& transform);
};

}  // namespace cragway
