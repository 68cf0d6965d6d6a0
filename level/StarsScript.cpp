/*
 * Turns the pointer events of the stars into one rating for the panel. Enter and down light the
 * stars and store the count, up submits it if a star was entered, and exit clears the row. Submit
 * sets a flag that freezes all of this.
 */
#include "level/StarsScript.h"

#include "level/StarScript.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(StarsScript)

void StarsScript::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("parentPanel", parentPanel);
}

void StarsScript::Awake() {
  stars.clear();
  for (size_t i = 0; i < gameObject().childCount(); ++i)
    if (auto* star = gameObject().child(i).GetComponent<StarScript>()) stars.emplace_back(star);
}

int32_t StarsScript::IndexOf(const StarScript& star) const {
  for (size_t i = 0; i < stars.size(); ++i)
    if (stars[i].get() == &star) return static_cast<int32_t>(i);
  return -1;
}

void StarsScript::Highlight(int32_t last, bool on) {
  for (int32_t i = 0; i <= last && i < static_cast<int32_t>(stars.size()); ++i)
    if (StarScript* s = stars[static_cast<size_t>(i)].get()) s->setHighlighted(on);
}

void StarsScript::OnStarPointerDown(StarScript& star) {
  if (done) return;
  const int32_t index = IndexOf(star);
  if (index < 0) return;
  Highlight(index, true);
  // Touching the third star gives index 2, lights stars 0 to 2 and stores a rate of 3.
  rate = index + 1;
}

void StarsScript::OnStarPointerEnter(StarScript& star) {
  OnStarPointerDown(star);
  entered = true;
}

void StarsScript::OnStarPointerUp(StarScript& star) {
  // Once rated the row stays as it is: a later touch neither rates again
  // nor clears the stars.
  if (done) return;
  if (entered) {
    Submit();
    return;
  }
  Highlight(IndexOf(star), false);
}

void StarsScript::OnStarPointerExit(StarScript& star) {
  if (!done) rate = 0;
  // Must be cleared before the call below, which would otherwise submit a rate of 0 instead of
  // clearing the stars.
  entered = false;
  OnStarPointerUp(star);
}

void StarsScript::Submit() {
  done = true;
  if (engine::GameObject* panel = parentPanel.get()) {
    for (size_t i = 0; i < panel->componentCount(); ++i)
      if (auto* receiver = dynamic_cast<IRatingReceiver*>(&panel->componentAt(i))) {
        // The first receiver among the panel's components gets the rating, and the search ends
        // there.
        receiver->Rate(rate);
        return;
      }
  }
}

}  // namespace cragway
