/*
 * Sizes and places root canvases, computes their scale and answers questions about the groups
 * above an object. CanvasScaler::Handle stores a factor in the Canvas, and UpdateRootRect later
 * divides the pixel size by it, so a new factor shows in the rectangle only after that call.
 * Enabled canvases enter a shared registry through OnEnable and leave it through OnDisable.
 * CanvasGroup queries walk up the parents, either directly or over a chain collected beforehand.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiCamera.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Canvas)
ENGINE_REGISTER_COMPONENT(CanvasScaler)
ENGINE_REGISTER_COMPONENT(CanvasGroup)
ENGINE_REGISTER_COMPONENT(RectMask2D)

namespace {
std::vector<Canvas*>& Registry() {
  static std::vector<Canvas*> r;
  return r;
}
}  // namespace

const std::vector<Canvas*>& Canvas::all() { return Registry(); }

// The floor keeps the division in UpdateRootRect away from zero; negative values and NaN fail the
// comparison and get the floor as well.
void Canvas::setScaleFactor(float s) { scaleFactor_ = s > 1e-4f ? s : 1e-4f; }

// Walks all the way up and keeps the outermost enabled canvas. Disabled ancestors are passed over,
// so a canvas below only disabled ones is its own root.
Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  for (GameObject* g = gameObject().parent(); g; g = g->parent())
    if (auto* c = g->GetComponent<Canvas>(); c && c->enabled()) root = c;
  return root;
}

bool Canvas::isRootCanvas() const { return rootCanvas() == this; }

// Mode and camera come from the root; a nested canvas's own settings for them have no effect here.
Camera* Canvas::eventCamera() const {
  const Canvas* root = rootCanvas();
  if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
  return root->worldCamera.get();
}

RectTransform* Canvas::rectTransform() const { return GetComponent<RectTransform>(); }

void Canvas::UpdateRootRect() {
  // Nested canvases and world-space ones keep the rectangle they were given.
  if (!isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.get() : nullptr;
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  float px = 0, py = 0;
  if (cam) ui::CameraPixelRect(*cam, px, py, w, h);
  float s = scaleFactor_;
  // A 1920x1080 screen at scale 2 gives a canvas of 960x540 units.
  Vec2 size{w / s, h / s};
  if (rt->anchorMin() != Vec2{0, 0}) rt->setAnchorMin({0, 0});
  if (rt->anchorMax() != Vec2{0, 0}) rt->setAnchorMax({0, 0});
  if (rt->pivot() != Vec2{0.5f, 0.5f}) rt->setPivot({0.5f, 0.5f});
  if (rt->sizeDelta() != size) rt->setSizeDelta(size);
  Transform& t = transform();
  if (!cam) {
    // The anchors are at zero and the pivot in the middle, so the position is the middle of the
    // screen in pixels: 960, 540 for 1920x1080.
    Vec2 centre{px + w * 0.5f, py + h * 0.5f};
    if (rt->anchoredPosition() != centre) rt->setAnchoredPosition(centre);
    if (t.localRotation() != Quat::Identity()) t.setLocalRotation(Quat::Identity());
    Vec3 scale{s, s, s};
    if (t.localScale() != scale) t.setLocalScale(scale);
    return;
  }
  // In front of the camera, facing it, one canvas unit = scaleFactor pixels.
  const Transform& ct = cam->transform();
  // With a perspective camera the plane is moved out at least to the near clip plane, since
  // anything closer would be cut off.
  float dist = cam->orthographic ? planeDistance : std::max(planeDistance, cam->nearClipPlane);
  // World size of one canvas unit at that distance: at 0.01 units per pixel and scale 2 it is
  // 0.02.
  float unit = ui::UnitsPerPixel(*cam, dist) * s;
  Vec3 pos = ct.position() + ct.forward() * dist;
  t.setRotation(ct.rotation());
  t.setPosition(pos);
  Vec3 scale{unit, unit, unit};
  if (t.lossyScale() != scale) {
    Transform* parent = t.parent();
    Vec3 ps = parent ? parent->lossyScale() : Vec3::One();
    // Only a local scale can be set, so the parent's scale is divided out: a unit of 0.02 under a
    // parent scaled by 2 needs 0.01.
    t.setLocalScale({unit / ps.x, unit / ps.y, unit / ps.z});
  }
  rt->ApplySubtree();
}

void Canvas::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("renderMode", renderMode);
  f.field("worldCamera", worldCamera);
  f.field("planeDistance", planeDistance);
  f.field("sortingOrder", sortingOrder);
  f.field("overrideSorting", overrideSorting);
  f.field("referencePixelsPerUnit", referencePixelsPerUnit);
}

void Canvas::Awake() {
  // UpdateRootRect does nothing without a RectTransform, so one is added if missing.
  if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
  // The flag keeps a canvas from being listed twice if it is enabled repeatedly.
  if (!registered_) Registry().push_back(this);
  registered_ = true;
}

void Canvas::OnDisable() {
  if (registered_) std::erase(Registry(), this);
  registered_ = false;
}

// ---- CanvasScaler ----

void CanvasScaler::SetUserScale(float scale) { userScale_ = std::isfinite(scale) ? std::clamp(scale, 0.5f, 4.0f) : 1.0f; }

// The constant mode ignores the player's scale. For a 1600x1200 screen and an 800x600 reference
// the fit is 2: a player scale of 0.5 gives 1, while 1.5 asks for 3 but stays at 2 when no minimum
// size is set. With a minimum of 400x300 the room is 4 and the result is 3.
float CanvasScaler::ComputeScaleFactor(float sw, float sh) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  const float fit = FitFactor(sw, sh);
  if (userScale_ == 1.0f) return fit;
  // The player's scale; growing, the canvas keeps room for its layout: it
  // never becomes smaller than the minimum size (nor the factor less than
  // the plain fit).
  const Vec2 minimum = minimumLayoutSize.x > 0 && minimumLayoutSize.y > 0 ? minimumLayoutSize : referenceResolution;
  const float room = std::min(sw / std::max(1.0f, minimum.x), sh / std::max(1.0f, minimum.y));
  if (userScale_ < 1.0f) return fit * userScale_;
  return std::max(fit, std::min(fit * userScale_, room));
}

// For a 1600x600 screen and an 800x600 reference the ratios are 2 and 1. Expand takes 1, a
// 1600x600 canvas that contains the reference; Shrink takes 2, an 800x300 canvas that stays within
// it. A half match gives 2^0.5, about 1.41. Reference sides below 1 count as 1 to avoid dividing
// by zero.
float CanvasScaler::FitFactor(float sw, float sh) const {
  float rw = std::max(1.0f, referenceResolution.x), rh = std::max(1.0f, referenceResolution.y);
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand: return std::min(sw / rw, sh / rh);
    case ScreenMatchMode::Shrink: return std::max(sw / rw, sh / rh);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
      // Blend in log space so that a half match of 2x and 0.5x is 1x.
      float logW = std::log2(sw / rw), logH = std::log2(sh / rh);
      float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
      return std::exp2(logW + (logH - logW) * m);
    }
  }
}

void CanvasScaler::Handle() {
  Canvas* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->isRootCanvas()) return;
  if (canvas->renderMode == RenderMode::WorldSpace) return;
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  // In camera mode the view's pixel size replaces the screen's, matching the size that
  // UpdateRootRect uses.
  if (Camera* cam = canvas->renderMode == RenderMode::ScreenSpaceCamera ? canvas->worldCamera.get() : nullptr) {
    float x, y;
    ui::CameraPixelRect(*cam, x, y, w, h);
  }
  canvas->setScaleFactor(ComputeScaleFactor(w, h));
}

void CanvasScaler::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("uiScaleMode", uiScaleMode);
  f.field("scaleFactor", scaleFactor);
  f.field("referenceResolution", referenceResolution);
  f.field("screenMatchMode", screenMatchMode);
  f.field("matchWidthOrHeight", matchWidthOrHeight);
  f.field("minimumLayoutSize", minimumLayoutSize);
}

// ---- CanvasGroup ----

namespace {
// Calls `visit` with each enabled group from `go` up to the first one that
// ignores its parents; stops early when `visit` returns false.
template <class Visit>
bool ForEachGroupUp(const GameObject& go, Visit visit) {
  for (const GameObject* g = &go; g; g = g->parent()) {
    bool stop = false;
    for (size_t i = 0; i < g->componentCount(); ++i) {
      auto* cg = GameObject::As<CanvasGroup>(&g->componentAt(i));
      if (!cg || !cg->enabled()) continue;
      if (!visit(*cg)) return false;
      // Only noted here, so the remaining groups on the same object are still visited whatever
      // their component order.
      stop = stop || cg->ignoreParentGroups;
    }
    if (stop) break;
  }
  return true;
}
}  // namespace

// The visitor always continues, so the product covers every visited group; with none the result is
// 1.
float CanvasGroup::GroupAlpha(const GameObject& go) {
  float a = 1.0f;
  ForEachGroupUp(go, [&](const CanvasGroup& cg) {
    a *= cg.alpha;
    return true;
  });
  return a;
}

// One visited group that is not interactable settles the answer; with no groups, interaction is
// allowed.
bool CanvasGroup::AllowsInteraction(const GameObject& go) {
  return ForEachGroupUp(go, [](const CanvasGroup& cg) { return cg.interactable; });
}

bool CanvasGroup::BlocksRaycasts(const GameObject& go) {
  return ForEachGroupUp(go, [](const CanvasGroup& cg) { return cg.blocksRaycasts; });
}

// Appends to `out` without clearing it. It goes on past groups that ignore their parents, because
// that flag may change while the chain is kept and is tested only when the chain is read.
void CanvasGroup::CollectChain(const GameObject& go, std::vector<ChainLink>& out) {
  for (const GameObject* g = &go; g; g = g->parent()) {
    const size_t start = out.size();
    for (size_t i = 0; i < g->componentCount(); ++i) {
      auto* cg = GameObject::As<CanvasGroup>(&g->componentAt(i));
      if (cg && cg->enabled()) out.push_back({cg, false});
    }
    // Compares with the size before this object, so an object without enabled groups does not mark
    // an entry of an earlier one.
    if (out.size() > start) out.back().lastOnObject = true;
  }
}

bool CanvasGroup::AllowsInteraction(const ChainLink* chain, size_t count) {
  // The same visit as ForEachGroupUp: a group that ignores its parents ends
  // the walk after the groups of its own object.
  bool stop = false;
  for (size_t i = 0; i < count; ++i) {
    const CanvasGroup& cg = *chain[i].group;
    if (!cg.interactable) return false;
    stop = stop || cg.ignoreParentGroups;
    // Stops only at an object's last group: if the first of two groups on it ignores parents, the
    // second is still asked. An empty chain allows interaction.
    if (chain[i].lastOnObject && stop) break;
  }
  return true;
}

void CanvasGroup::Reflect(Fields& f) {
  Component::Reflect(f);
  f.field("alpha", alpha);
  f.field("interactable", interactable);
  f.field("blocksRaycasts", blocksRaycasts);
  f.field("ignoreParentGroups", ignoreParentGroups);
}

void RectMask2D::Reflect(Fields& f) { Component::Reflect(f); }

}  // namespace engine
