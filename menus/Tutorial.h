#pragma once

// The tutorial's pieces placed in the menu: tutorials, each naming the step
// to show now from the game state and the visible panels, and the steps, one
// on or near each control the instructor can point at.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace engine {
class Canvas;
}

namespace cragway {

class TutorialStep;

// A tutorial; the instructor asks the one with the highest priority first.
class Tutorial : public engine::Component {
  ENGINE_COMPONENT(Tutorial)

  int priority = 0;

  // The step to show now, or null.
  virtual TutorialStep* Next() = 0;

  void Reflect(engine::Fields& f) override;
};

// A place to point at: the hole's centre is the step's position moved by
// `offset` (in its local units, scaled by its world scale); the hole is
// `size` local units wide.
class TutorialStep final : public engine::Component {
  ENGINE_COMPONENT(TutorialStep)

  engine::Vec3 offset{0, 0, 0};
  float size = 100;

  // The hole's centre in screen pixels.
  engine::Vec2 screenPoint() const;
  // The hole's diameter in screen pixels.
  float screenSize() const;
  engine::Canvas* canvas() const;

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  engine::Vec3 WorldPoint() const;
  mutable engine::Ref<engine::Canvas> canvas_;
};

}  // namespace cragway
