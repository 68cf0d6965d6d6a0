#pragma once

// The rating row of the rating prompt: touching a star lights it and the
// stars before it; lifting the finger on a star rates with their number.
// One rating per row; touches after it are ignored.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

namespace cragway {

class StarScript;

// What receives the rating (the rating prompt's panel).
class IRatingReceiver {
 public:
  virtual ~IRatingReceiver() = default;
  virtual void Rate(int32_t stars) = 0;
};

class StarsScript final : public engine::Component {
  ENGINE_COMPONENT(StarsScript)

  // ---- authored ----
  engine::Ref<engine::GameObject> parentPanel;  // the rating prompt; its IRatingReceiver gets the rating

  // ---- found when created: the StarScripts of the children, in order ----
  std::vector<engine::Ref<StarScript>> stars;

  // ---- state ----
  bool entered = false;
  bool done = false;
  int32_t rate = 0;

  void OnStarPointerEnter(StarScript& star);
  void OnStarPointerDown(StarScript& star);
  void OnStarPointerUp(StarScript& star);
  void OnStarPointerExit(StarScript& star);

  void Reflect(engine::Fields& f) override;
  void Awake() override;

 private:
  // Index of `star` in the row; -1 when it is not one of ours.
  int32_t IndexOf(const StarScript& star) const;
  // Sets the highlight of the stars from the first up to and including `last`.
  void Highlight(int32_t last, bool on);
  void Submit();
};

}  // namespace cragway
