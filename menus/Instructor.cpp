/*
 * Picks the tutorial step to point at and keeps the overlay's hole and arrow on its control.
 * Trigger asks NextStep for the step and starts Show, which lets the old hole play its exit
 * animation, then calls Place and switches the canvas on. lastStep_ remembers what is shown, and
 * generation_ lets a newer Show displace one that still waits. Update places the hole again while
 * it is showing and calls Trigger when the step has changed without one.
 */
#include "menus/Instructor.h"

#include <algorithm>

#include "core/GameServices.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "menus/ModalPanel.h"
#include "menus/Tutorial.h"

using namespace engine;

namespace cragway {

void Instructor::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("clearMask", clearMask);
  f.field("arrowPosition", arrowPosition);
  f.field("arrowOffset", arrowOffset);
}

void Instructor::Awake() {
  // One instructor at a time: a second one destroys itself, unless the first is already on its way
  // out, in which case the new one takes over.
  if (Instructor* other = instance_.get(); other && other != this && !other->destroyPending()) {
    Object::Destroy(this);
    return;
  }
  instance_.reset(this);
  canvas_.reset(GetComponent<Canvas>());
  if (canvas_) canvas_->setEnabled(false);
  animator_.reset(GetComponent<Animator>());
  for (Tutorial* t : GameObject::FindObjectsOfType<Tutorial>(true)) tutorials_.emplace_back(t);
  // Highest priority first; the stable sort keeps tutorials of equal priority in the order they
  // were found.
  std::stable_sort(tutorials_.begin(), tutorials_.end(),
                   [](const Ref<Tutorial>& a, const Ref<Tutorial>& b) { return a->priority > b->priority; });
}

void Instructor::OnDestroy() {
  // A rejected duplicate passes here too and must not clear the reference to the instructor in
  // use.
  if (instance_.get() == this) instance_.reset();
}

void Instructor::OnAnimationEvent(const std::string& function, int) {
  if (function == "OnAnimationExit") OnAnimationExit();
}

TutorialStep* Instructor::NextStep() const {
  // A dialog over the menu takes the presses: no hole over what it covers.
  if (ModalPanel* dialog = ModalPanel::instance(); dialog && dialog->visible()) return nullptr;
  for (const Ref<Tutorial>& t : tutorials_)
    if (Tutorial* tutorial = t.get())
      if (TutorialStep* step = tutorial->Next()) return step;
  return nullptr;
}

void Instructor::Trigger() {
  if (!GameServices::remoteConfiguration().tutorialEnabled) return;
  Instructor* i = instance();
  if (!i || i->destroyPending() || !i->isActiveAndEnabled()) return;
  TutorialStep* next = i->NextStep();
  // Only a step that is already shown ends here. A null step goes on to Show, which hides the
  // overlay.
  if (next && next == i->lastStep_.get()) return;
  i->StartCoroutine(i->Show(next, ++i->generation_));
}

Routine Instructor::Show(TutorialStep* nextStep, uint64_t generation) {
  // Held as a Ref because the step may be destroyed during the wait below; it then counts as no
  // step.
  Ref<TutorialStep> next(nextStep);
  if (showing()) {
    animationExited = false;
    if (animator_) {
      // A leftover Enter trigger could bring the overlay back in right after its exit.
      animator_->ResetTrigger("Enter");
      animator_->SetTrigger("Exit");
    } else {
      // Without an animator no event would ever end the wait below.
      animationExited = true;
    }
  }
  while (!animationExited) {
    co_await WaitForEndOfFrame{};
    if (generation != generation_) co_return;
  }
  if (generation != generation_) co_return;
  if (!next) {
    if (canvas_) canvas_->setEnabled(false);
    lastStep_.reset();
    co_return;
  }
  // Placed before the canvas is switched on, so the hole never shows at its old spot.
  Place(*next);
  lastStep_ = next;
  if (canvas_) canvas_->setEnabled(true);
  if (animator_) {
    animator_->ResetTrigger("Exit");
    animator_->SetTrigger("Enter");
  }
}

void Instructor::Place(TutorialStep& step) {
  if (!clearMask || !arrowPosition || !arrowOffset) return;
  const Vec2 p = step.screenPoint();
  const float s = step.screenSize();
  const Vec3 scale = transform().lossyScale();
  const auto* own = GetComponent<RectTransform>();
  const float m = own ? own->rect().width * scale.x * 0.5f : 0;
  const float arrowScale = p.x < m ? -1.0f : 1.0f;
  // Dividing by the overlay's scale turns the step's size into local units: size 120 at scale 1.5
  // gives a hole of 80, and the arrow's offset is then -40.
  const Vec2 hole{s / scale.x, s / scale.y};
  clearMask->setSizeDelta(hole);
  clearMask->transform().setPosition({p.x, p.y, clearMask->transform().position().z});
  arrowPosition->transform().setPosition({p.x, p.y, arrowPosition->transform().position().z});
  arrowPosition->transform().setLocalScale({arrowScale, 1, 1});
  arrowOffset->transform().setLocalPosition({-0.5f * hole.x, 0, 0});
}

void Instructor::Update() {
  // The hole follows its control (a resized window, a moving panel).
  if (showing())
    if (TutorialStep* step = lastStep_.get()) Place(*step);
  // A panel that closed without a navigation (a dialog cancelled) must not
  // leave the hole over a control that is gone: check now and then.
  if (Time::unscaledTime() < nextCheck_) return;
  nextCheck_ = Time::unscaledTime() + 0.25;
  if (!GameServices::remoteConfiguration().tutorialEnabled) return;
  TutorialStep* next = NextStep();
  // The second test catches a shown step that was destroyed: both sides are null then, yet the
  // canvas is still on.
  if (next != lastStep_.get() || (!next && showing())) Trigger();
}

void InstructorRaycaster::Reflect(Fields& f) {
  GraphicRaycaster::Reflect(f);
  f.field("clearMask", clearMask);
}

void InstructorRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
  Canvas* c = canvas();
  if (!c || !c->enabled()) return;
  std::vector<RaycastResult> own;
  // Collected apart from the shared results, so a hit on the hole can drop them all without
  // touching hits already in that list.
  GraphicRaycaster::Raycast(eventData, own);
  for (const RaycastResult& r : own)
    if (r.gameObject.get() == clearMask.get()) return;
  for (RaycastResult& r : own) {
    // The index counts within the shared list, so it is set anew when the hit moves there.
    r.index = static_cast<int>(results.size());
    results.push_back(r);
  }
}

ENGINE_REGISTER_COMPONENT(Instructor)
ENGINE_REGISTER_COMPONENT(InstructorRaycaster)

}  // namespace cragway
