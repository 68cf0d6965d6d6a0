#pragma once

// The tutorial's instructor: an overlay of its own canvas that dims the
// menu except for a clear hole over the one control to press next, with an
// arrow beside it. Presses inside the hole reach the control underneath;
// presses elsewhere on the overlay are taken by it. The tutorials of the
// scene say which step is next; the menu triggers a re-evaluation after
// every navigation.

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/ClipSampler.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Raycaster.h"
#include "engine/ui/RectTransform.h"

namespace cragway {

class Tutorial;
class TutorialStep;

class Instructor final : public engine::Component, public engine::IAnimationEventHandler {
  ENGINE_COMPONENT(Instructor)

  engine::Ref<engine::RectTransform> clearMask;
  engine::Ref<engine::RectTransform> arrowPosition;
  engine::Ref<engine::RectTransform> arrowOffset;

  // Re-evaluates the tutorials and shows the next step; does nothing while
  // the tutorial is off in the remote configuration or without an instructor.
  static void Trigger();
  static Instructor* instance() { return instance_.get(); }

  // The end of the overlay's exit animation (and of its initial state).
  void OnAnimationExit() { animationExited = true; }
  void OnAnimationEvent(const std::string& function, int value) override;

  // The first tutorial's step, or null (also while the modal dialog is up).
  TutorialStep* NextStep() const;
  TutorialStep* lastStep() const { return lastStep_.get(); }
  bool showing() const { return canvas_ && canvas_->enabled(); }
  const std::vector<engine::Ref<Tutorial>>& tutorials() const { return tutorials_; }

  bool animationExited = false;

  void Reflect(engine::Fields& f) override;
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine Show(TutorialStep* next, uint64_t generation);
  void Place(TutorialStep& step);

  engine::Ref<engine::Canvas> canvas_;
  engine::Ref<engine::Animator> animator_;
  std::vector<engine::Ref<Tutorial>> tutorials_;
  engine::Ref<TutorialStep> lastStep_;
  // Every trigger starts a newer generation: an older routine still waiting
  // for the exit animation gives way to it.
  uint64_t generation_ = 0;
  double nextCheck_ = 0;
  static inline engine::Ref<Instructor> instance_;
};

// The overlay's ray caster: a press on the hole drops every hit of the
// overlay, so it reaches the control below; any other press stays on the
// overlay and blocks what is under it.
class InstructorRaycaster final : public engine::GraphicRaycaster {
  ENGINE_COMPONENT(InstructorRaycaster)

  engine::Ref<engine::GameObject> clearMask;

  void Raycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results) override;
  void Reflect(engine::Fields& f) override;
};

}  // namespace cragway
