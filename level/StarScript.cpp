/*
 * Keeps one star's sprite in step with its highlight flag and hands each pointer event to the row
 * above it. The row decides which stars light up and calls back through setHighlighted; a star
 * without a row ignores the pointer.
 */
#include "level/StarScript.h"

#include "level/StarsScript.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(StarScript)

void StarScript::Reflect(engine::Fields& f) {
  Component::Reflect(f);
  f.field("emptySprite", emptySprite);
  f.field("fullSprite", fullSprite);
}

void StarScript::Awake() {
  parent.reset(GetComponentInParent<StarsScript>());
  image.reset(GetComponent<engine::Image>());
  // Comes after the image is found, so the empty sprite replaces whatever the image was showing.
  setHighlighted(false);
}

void StarScript::setHighlighted(bool on) {
  highlighted_ = on;
  if (engine::Image* i = image.get()) i->sprite = on ? fullSprite : emptySprite;
}

void StarScript::OnPointerEnter(engine::PointerEventData&) {
  if (StarsScript* p = parent.get()) p->OnStarPointerEnter(*this);
}
void StarScript::OnPointerDown(engine::PointerEventData&) {
  if (StarsScript* p = parent.get()) p->OnStarPointerDown(*this);
}
void StarScript::OnPointerUp(engine::PointerEventData&) {
  if (StarsScript* p = parent.get()) p->OnStarPointerUp(*this);
}
void StarScript::OnPointerExit(engine::PointerEventData&) {
  if (StarsScript* p = parent.get()) p->OnStarPointerExit(*this);
}

}  // namespace cragway
