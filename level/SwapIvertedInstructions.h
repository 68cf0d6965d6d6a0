#pragma once

// On the driving instructions: once, at the first frame, the pictures of the
// controls trade places when the player has inverted them in the settings
// (tilt forward with tilt backward for "InvertedTilt", accelerate with
// decelerate for "InvertedAcceleration"), so each picture stands where its
// control now is. Two pictures trade their parents and world positions.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

namespace cragway {

class SwapIvertedInstructions final : public engine::Component {
  ENGINE_COMPONENT(SwapIvertedInstructions)

  // Pairs by index.
  std::vector<engine::Ref<engine::GameObject>> accelerate;
  std::vector<engine::Ref<engine::GameObject>> decelerate;
  std::vector<engine::Ref<engine::GameObject>> tiltForward;
  std::vector<engine::Ref<engine::GameObject>> tiltBackward;

  // Exchanges the parents and world positions of two objects.
  static void Swap(engine::GameObject& a, engine::GameObject& b);

  void Reflect(engine::Fields& f) override;
  void Start() override;
};

}  // namespace cragway
