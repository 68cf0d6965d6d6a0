/*
 * Empties its object first and looks up the template second, so a missing template leaves the
 * object with no children, an error in the log and the instance field unset.
 */
#include "menus/NestedPrefabScript.h"

#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

namespace cragway {

namespace {
// Deepest first, so no child is destroyed while a descendant of it still waits.
void DestroyChildren(GameObject& parent) {
  // The loop ends only because DestroyImmediate takes the child away at once; a deferred destroy
  // would leave childCount unchanged and spin forever.
  while (parent.childCount() > 0) {
    GameObject& last = parent.child(parent.childCount() - 1);
    DestroyChildren(last);
    last.SetActive(false);
    Object::DestroyImmediate(&last);
  }
}
}  // namespace

void NestedPrefabScript::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("prefab", prefab);
}

void NestedPrefabScript::Awake() {
  DestroyChildren(gameObject());
  const Prefab* p = prefab.get();
  if (!p) {
    Log::Error("NestedPrefabScript on " + gameObject().path() + ": no template '" + prefab.name + "'");
    return;
  }
  GameObject* made = Instantiate(*p, &gameObject());
  instance.reset(made);
  made->transform().setLocalPosition({0, 0, 0});
  made->transform().setLocalScale({1, 1, 1});
  auto* own = GetComponent<RectTransform>();
  auto* theirs = made->GetComponent<RectTransform>();
  // Either object may lack a RectTransform; the size is then left as authored.
  if (own && theirs) {
    const UiRect r = theirs->rect();
    own->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, r.width);
    own->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, r.height);
  }
}

ENGINE_REGISTER_COMPONENT(NestedPrefabScript)

}  // namespace cragway
