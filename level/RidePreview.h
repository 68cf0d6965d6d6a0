#pragma once

// A debug aid for pictures of the ride interface: puts the ride into a
// state that otherwise needs a player, once the ride has gone 40 m.
//   "pause"    pauses through the interface,
//   "fuel"     empties the tank (the out-of-fuel prompt),
//   "lowfuel"  leaves two seconds of throttle (the low-fuel strip).
// Tools and tests add it on an object kept across scene loads; the game
// itself never does. RideOptions adds one when CRAGWAY_UI_PREVIEW names a
// state (for screenshot runs).

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace cragway {

class LevelManager;

class RidePreview final : public engine::Component {
  ENGINE_COMPONENT(RidePreview)

  static constexpr float kAtMeters = 40;

  std::string state;  // "pause", "fuel" or "lowfuel"

  bool applied() const { return applied_; }

  void Reflect(engine::Fields& f) override;
  void Update() override;

 private:
  engine::Ref<LevelManager> level_;
  bool applied_ = false;
};

}  // namespace cragway
