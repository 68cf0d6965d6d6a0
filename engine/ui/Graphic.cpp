/*
 * Gives drawable canvas components a time-based tint, a default rectangle mesh and a hit decision.
 * BuildMesh clears the mesh, lets the virtual OnPopulateMesh fill it, then hands it to the
 * modifiers. The tint is not stepped per frame: CrossFadeColor stores two colours and a start
 * time, and tint() works out the current colour from the clock when asked.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/render/AssetFields.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Graphic)

Canvas* Graphic::canvas() const {
  for (const GameObject* g = &gameObject(); g; g = g->parent())
    if (auto* c = g->GetComponent<Canvas>(); c && c->enabled()) return c;
  return nullptr;
}

Color Graphic::tint() const {
  if (tintDuration_ <= 0) return tintTo_;
  double now = tintUnscaled_ ? Time::unscaledTime() : Time::time();
  // 0.05 s into a 0.2 s fade, t is 0.25, a quarter of the way to the target.
  float t = static_cast<float>((now - tintStart_) / tintDuration_);
  if (t >= 1) return tintTo_;
  return Color::Lerp(tintFrom_, tintTo_, t < 0 ? 0 : t);
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
  // Read before the fields are overwritten, so a fade that interrupts another starts from its
  // momentary colour instead of jumping. Without useAlpha, alpha stays at that momentary value.
  Color now = tint();
  if (!useAlpha) target.a = now.a;
  tintFrom_ = now;
  tintTo_ = target;
  tintUnscaled_ = ignoreTimeScale;
  tintStart_ = ignoreTimeScale ? Time::unscaledTime() : Time::time();
  tintDuration_ = duration;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  // Based on the old target, not the current tint, so a colour fade under way still reaches its
  // colour, over the new duration.
  Color target = tintTo_;
  target.a = alpha;
  CrossFadeColor(target, duration, ignoreTimeScale, true);
}

void Graphic::OnPopulateMesh(UiMesh& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  UiRect r = rt->rect();
  mesh.AddRect(r.min(), r.max(), {0, 0, 1, 1}, color);
}

const std::shared_ptr<Material>& Graphic::defaultMaterial() const {
  static const std::shared_ptr<Material> m = std::make_shared<Material>("Sprites/Default");
  return m;
}

void Graphic::BuildMesh(UiMesh& mesh) {
  mesh.Clear();
  OnPopulateMesh(mesh);
  const GameObject& go = gameObject();
  // Modifiers run in component order, each on the result of the one before.
  for (size_t i = 0; i < go.componentCount(); ++i) {
    Component& c = go.componentAt(i);
    if (!c.enabled() || c.destroyPending()) continue;
    if (auto* m = dynamic_cast<IMeshModifier*>(&c)) m->ModifyMesh(mesh);
  }
}

bool Graphic::Raycast(Vec2 screenPoint, const Camera* eventCamera) {
  if (!isActiveAndEnabled()) return false;
  for (GameObject* g = &gameObject(); g; g = g->parent()) {
    bool ignoreParents = false;
    for (size_t i = 0; i < g->componentCount(); ++i) {
      Component& c = g->componentAt(i);
      if (!c.isActiveAndEnabled() || c.destroyPending()) continue;
      if (auto* group = dynamic_cast<CanvasGroup*>(&c)) {
        if (!group->blocksRaycasts) return false;
        ignoreParents = ignoreParents || group->ignoreParentGroups;
      }
      if (auto* filter = dynamic_cast<ICanvasRaycastFilter*>(&c))
        if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
    }
    // Checked after the whole object was asked, so filters beside the group still count.
    if (ignoreParents) break;
    // A canvas ends the search unless it is nested in another one.
    if (auto* cv = g->GetComponent<Canvas>(); cv && cv->isRootCanvas()) break;
  }
  return true;
}

void Graphic::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("color", color);
  f.field("material", material);
  f.field("raycastTarget", raycastTarget);
}

void Graphic::Awake() {
  if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

}  // namespace engine
